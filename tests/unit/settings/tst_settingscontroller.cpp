#include "SettingsRig.h"
#include "TestSupport.h"
#include "core/SignalWait.h"
#include "settings/SettingsController.h"

using namespace quindle;
using test::SettingsRig;

namespace {

// Prompts that answer from a script and keep what the controller asked and said. A question stays
// open until the test answers it, so that what happens meanwhile can be looked at.
class ScriptedPrompts : public QObject, public SettingsPrompts {
    Q_OBJECT
public:
    bool shown = true;
    QStringList asked;
    QStringList told;
    int logins = 0;
    // Account dialogs that have given their answer.
    int settled = 0;

    // Answers the open question (a yes/no question or an account dialog).
    void answer(std::optional<bool> value)
    {
        _answer = value;
        Q_EMIT answered();
    }

    QCoro::Task<std::optional<bool>> ask(QString title, QString, QString, QString) override
    {
        asked << title;
        co_await signalOf(this, &ScriptedPrompts::answered);
        co_return _answer;
    }

    QCoro::Task<bool> confirm(ModernDialogOptions options) override
    {
        asked << options.title;
        co_await signalOf(this, &ScriptedPrompts::answered);
        if (_answer == true)
            co_await options.onConfirm();
        // The controller goes on from here at once.
        ++settled;
        co_return _answer == true;
    }

    QCoro::Task<std::optional<QString>> findProtocol(VpnServer, FinderTimings) override { co_return std::nullopt; }
    void tell(const QString& message) override { told << message; }
    bool stillShown() const override { return shown; }
    void showLogin() override { ++logins; }

Q_SIGNALS:
    void answered();

private:
    std::optional<bool> _answer;
};

struct ControllerRig {
    explicit ControllerRig(const QString& transport = QStringLiteral("ikev2"))
        : settings(transport)
    {
    }
    SettingsRig settings;
    ScriptedPrompts* prompts = new ScriptedPrompts;
    SettingsController controller{settings.shell.container, std::unique_ptr<SettingsPrompts>(prompts),
                                  test::quickSettingsTimings()};
};

} // namespace

class SettingsControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The kill switch's question holds every change but turns nothing; only a yes on a page still
    // shown puts it on record.
    void killSwitchQuestion_data()
    {
        QTest::addColumn<std::optional<bool>>("answer");
        QTest::addColumn<bool>("goneMeanwhile");
        QTest::addColumn<bool>("stored");
        QTest::newRow("yes") << std::optional(true) << false << true;
        QTest::newRow("no") << std::optional(false) << false << false;
        QTest::newRow("closed") << std::optional<bool>() << false << false;
        QTest::newRow("yes after the page went") << std::optional(true) << true << false;
    }
    void killSwitchQuestion()
    {
        QFETCH(std::optional<bool>, answer);
        QFETCH(bool, goneMeanwhile);
        QFETCH(bool, stored);
        ControllerRig rig;
        rig.controller._setKillSwitch(true);
        QCOMPARE(rig.prompts->asked, QStringList{test::text("Enable kill switch")});
        QVERIFY(rig.controller.isWorking());
        QVERIFY(!rig.controller.turns(SettingsController::Work::killSwitch));
        // Another change waits for the question.
        rig.controller._findBestProtocol();
        QCOMPARE(rig.prompts->asked.size(), 1);

        rig.prompts->shown = !goneMeanwhile;
        rig.prompts->answer(answer);
        QTRY_VERIFY(!rig.controller.isWorking());
        QCOMPARE(rig.controller.state().killSwitch, stored);
        QCOMPARE(SettingsRig::stored(prefs::killSwitchEnabled), stored ? QVariant(true) : QVariant());
        QVERIFY(rig.prompts->told.isEmpty());
    }

    // A finder run whose step fails (here the read of the OpenVPN protocol, which says which
    // transport to come back to) is told, and ends: the other changes may start again.
    void finderFailureIsToldAndEndsTheRun()
    {
        ControllerRig rig(QStringLiteral("openvpn"));
        rig.settings.serveLocations({"nl.example"});
        test::await(rig.settings.shell.container.read(serverListProvider)->fetchServers(true));
        rig.controller._findBestProtocol();
        QCOMPARE(rig.prompts->asked, QStringList{test::text("Quindle Pathfinder")});

        SettingsRig::damagePreferences();
        rig.prompts->answer(true);
        QTRY_VERIFY(!rig.controller.isWorking());
        QVERIFY(SettingsRig::hasDamageMessage(rig.prompts->told));
        rig.controller._setKillSwitch(true);
        QCOMPARE(rig.prompts->asked.size(), 2);
    }

    // One account action at a time; the sign-in screen follows a log-out only while the page is
    // still shown.
    void logOutQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("goneMeanwhile");
        QTest::addColumn<int>("logins");
        QTest::newRow("yes") << true << false << 1;
        QTest::newRow("no") << false << false << 0;
        QTest::newRow("yes after the page went") << true << true << 0;
    }
    void logOutQuestion()
    {
        QFETCH(bool, yes);
        QFETCH(bool, goneMeanwhile);
        QFETCH(int, logins);
        ControllerRig rig;
        rig.controller._showLogoutDialog();
        rig.controller._showDeleteAccountDialog();
        QCOMPARE(rig.prompts->asked, QStringList{test::text("Log out")});

        rig.prompts->shown = !goneMeanwhile;
        rig.prompts->answer(yes);
        QTRY_COMPARE(rig.prompts->settled, 1);
        QCOMPARE(rig.prompts->logins, logins);
        QVERIFY(!rig.controller.isLoggingOut());
        QCOMPARE(rig.settings.shell.device.secret("sanctum_access_token").has_value(), !yes);
        // The next account action may ask again.
        rig.controller._showDeleteAccountDialog();
        QCOMPARE(rig.prompts->asked.size(), 2);
    }
};

QTEST_MAIN(SettingsControllerTest)
#include "tst_settingscontroller.moc"
