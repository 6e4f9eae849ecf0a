// The dashboard's reactions to a tunnel that goes down, as the rest of the application brings that
// about: stops asked for elsewhere (the tray, log-out, account deletion), a reasserting IKEv2
// tunnel, the kill switch changed while connected, and the main layout that closes before its first
// frame. Drivers are scripted and the window the dashboard acts on records what it is told.
#include "HomeRig.h"
#include "TestSupport.h"
#include "account/MembershipStateNotifier.h"
#include "account/WebSession.h"
#include "indicators/TaskbarOverlay.h"
#include "navigation/Routes.h"
#include "screens/MainLayout.h"
#include "settings/SettingsScreen.h"
#include "storage/PreferencesManager.h"
#include "tray/DesktopTray.h"
#include "tray/TrayHost.h"
#include "tray/WindowControl.h"
#include "vpn/VPNManagerNotifier.h"
#include "widgets/BusyButton.h"
#include "widgets/ModernDialog.h"

#include <QPushButton>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace quindle;
using namespace std::chrono_literals;
using test::await;
using test::HomeRig;
using test::text;

namespace {

using S = VpnStatus;

// The tray of the application, on a host and a window that do nothing.
struct QuietTray {
    struct Host : TrayHost {
        void setIcon(const QString&) override {}
        void setToolTip(const QString&) override {}
        void setMenu(const QList<tray::TrayMenuEntry>&) override {}
        void popUpMenu() override {}
        void remove() override {}
    } host;
    struct Window : WindowControl {
        void show() override {}
        void focus() override {}
        void hide() override {}
        void destroy() override {}
    } window;
    struct Overlay : TaskbarOverlay {
        void set(const QString&, const QString&) override {}
        void clear() override {}
    } overlay;
    DesktopTray tray;

    explicit QuietTray(ProviderContainer& container)
        : tray(container, window, host, overlay, TrayTimings{10ms})
    {
        tray._initTray();
    }
    void choose(const QString& key) { Q_EMIT host.menuItemChosen(key); }
};

// Answers the dashboard's dialogs as told and records what it was asked: "paywall", "message <text>",
// "offer <title>" and "finder <domain>".
struct ScriptedPrompts : HomePrompts {
    ScriptedPrompts(QStringList& asked, bool accept)
        : asked(asked)
        , accept(accept)
    {
    }
    QCoro::Task<> presentPaywall() override
    {
        asked << text("paywall");
        co_return;
    }
    void showMessage(const QString& message, MessageTone) override { asked << text("message ") + message; }
    QCoro::Task<bool> offerPathfinder(QString title, QString, QString) override
    {
        asked << text("offer ") + title;
        co_return accept;
    }
    QCoro::Task<std::optional<QString>> findProtocol(VpnServer selected, ProviderContainer&, FinderTimings) override
    {
        asked << text("finder ") + selected.domain;
        co_return std::nullopt;
    }
    QStringList& asked;
    bool accept;
};

// Confirms the settings page's log-out or account deletion, as the user would.
bool confirmOnSettings(HomeRig& rig, bool deletion)
{
    if (!rig.shell.click("settingsRailButton"))
        return false;
    auto* page = rig.layout()->findChild<SettingsScreen*>();
    QTest::mouseClick(deletion ? static_cast<QPushButton*>(page->deleteAccountButton()) : page->logOutButton(),
                      Qt::LeftButton);
    ModernDialog* dialog = nullptr;
    const auto find = [&] {
        for (ModernDialog* candidate : page->findChildren<ModernDialog*>())
            if (candidate->isVisible())
                dialog = candidate;
        return dialog != nullptr;
    };
    if (!QTest::qWaitFor(find, 5000))
        return false;
    QTest::mouseClick(dialog->findChild<QPushButton*>(text("dialogConfirm")), Qt::LeftButton);
    return true;
}

} // namespace

class HomeReactionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With IKEv2 and the kill switch, only a tunnel that drops by itself is a lost connection; a stop
    // the user asked for anywhere lifts the block on the native side and raises nothing here.
    void aStopAskedForAnywhereIsNoLoss_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("lost");
        QTest::newRow("dropped by itself") << text("drop") << true;
        QTest::newRow("main button") << text("button") << false;
        QTest::newRow("tray's Disconnect") << text("tray toggle") << false;
        QTest::newRow("tray's Quit") << text("tray quit") << false;
        QTest::newRow("log-out") << text("log-out") << false;
        QTest::newRow("account deletion") << text("deletion") << false;
    }
    void aStopAskedForAnywhereIsNoLoss()
    {
        QFETCH(QString, how);
        QFETCH(bool, lost);
        HomeRig rig;
        rig.shell.device.web.on("DELETE", text("/api/me"), {.status = 200});
        await(PreferencesManager().saveKillSwitch(true));
        rig.open();
        QuietTray tray(rig.shell.container);
        QVERIFY(rig.connectSelection());
        QTRY_VERIFY(rig.reactions().killSwitchArmed());
        QPointer<HomeScreen> home = rig.home();
        rig.windowEvents.clear();

        if (how == QLatin1String("drop"))
            rig.driver().report(S::disconnected);
        else if (how == QLatin1String("button"))
            QTest::mouseClick(rig.mainButton(), Qt::LeftButton);
        else if (how.startsWith(QLatin1String("tray")))
            tray.choose(how.endsWith(QLatin1String("quit")) ? tray::keys::quit : tray::keys::toggle);
        else
            QVERIFY(confirmOnSettings(rig, how == QLatin1String("deletion")));
        QTRY_COMPARE(rig.status(), S::disconnected);
        QTRY_VERIFY(rig.windowEvents.contains(text("no overlay")));
        // A late window event would be on record by now.
        QTest::qWait(30);
        const QStringList down =
            lost ? QStringList{text("no overlay"), text("front")} : QStringList{text("no overlay")};
        QCOMPARE(rig.windowEvents, down);
        if (how == QLatin1String("log-out") || how == QLatin1String("deletion")) {
            QTRY_COMPARE(rig.shell.navigator->currentRoute(), routes::login);
            return;
        }
        QVERIFY(home);
        QCOMPARE(home->reactions().showsKillSwitchBanner(), lost);
        if (lost)
            return;

        // The stop is over with the next connection: its own drop is a lost connection again.
        QVERIFY(rig.connectSelection());
        rig.windowEvents.clear();
        rig.driver().report(S::disconnected);
        QTRY_VERIFY(home->reactions().showsKillSwitchBanner());
        QCOMPARE(rig.windowEvents, (QStringList{text("no overlay"), text("front")}));
    }

    // The operating system keeping the tunnel alive is no lost connection, and the tunnel that is back
    // is no new one; only a reassertion that fails is a loss.
    void reassertingIsNoLoss()
    {
        HomeRig rig;
        await(PreferencesManager().saveKillSwitch(true));
        rig.open();
        QVERIFY(rig.connectSelection());
        QTRY_VERIFY(rig.reactions().killSwitchArmed());
        QTRY_VERIFY(rig.reactions().connectedSince());
        const std::optional<QDateTime> since = rig.reactions().connectedSince();
        rig.windowEvents.clear();

        QVERIFY(rig.reach(S::reasserting));
        QVERIFY(rig.reach(S::connected));
        // Anything the dip set off would be on record within a turn or two; nothing may.
        QTest::qWait(30);
        QCOMPARE(rig.windowEvents, QStringList());
        QVERIFY(!rig.reactions().showsKillSwitchBanner());
        QCOMPARE(rig.reactions().connectedSince(), since);

        QVERIFY(rig.reach(S::reasserting));
        QVERIFY(rig.reach(S::disconnected));
        QTRY_VERIFY(rig.reactions().showsKillSwitchBanner());
        QCOMPARE(rig.windowEvents, (QStringList{text("no overlay"), text("front")}));
    }

    // The kill switch turned on or off while a connection is up decides what its drop does, and the
    // banner goes when the block it speaks of is lifted.
    void bannerFollowsTheKillSwitchAsItChanges_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<bool>("atConnect");
        QTest::addColumn<bool>("changedTo");
        QTest::addColumn<bool>("changedAfterTheDrop");
        QTest::addColumn<bool>("banner");
        QTest::newRow("turned on while connected") << text("ikev2") << false << true << false << true;
        QTest::newRow("turned off while connected") << text("ikev2") << true << false << false << false;
        QTest::newRow("turned off while the banner shows") << text("ikev2") << true << false << true << false;
        QTest::newRow("turned on while connected over OpenVPN") << text("openvpn") << false << true << false << false;
    }
    void bannerFollowsTheKillSwitchAsItChanges()
    {
        QFETCH(QString, transport);
        QFETCH(bool, atConnect);
        QFETCH(bool, changedTo);
        QFETCH(bool, changedAfterTheDrop);
        QFETCH(bool, banner);
        HomeRig::Options options;
        options.transport = transport;
        HomeRig rig(options);
        await(PreferencesManager().saveKillSwitch(atConnect));
        rig.open();
        QVERIFY(rig.connectSelection());
        QTRY_COMPARE(rig.reactions().killSwitchArmed(), atConnect);

        if (!changedAfterTheDrop)
            await(PreferencesManager().saveKillSwitch(changedTo));
        rig.driver().report(S::disconnected);
        QTRY_COMPARE(rig.status(), S::disconnected);
        const bool shownAtTheDrop = changedAfterTheDrop ? atConnect : banner;
        if (shownAtTheDrop)
            QTRY_VERIFY(rig.reactions().showsKillSwitchBanner());
        else
            QTest::qWait(30); // the banner comes within a turn or two of the drop, if at all
        QCOMPARE(rig.reactions().showsKillSwitchBanner(), shownAtTheDrop);
        if (changedAfterTheDrop)
            await(PreferencesManager().saveKillSwitch(changedTo));
        QCOMPARE(rig.reactions().showsKillSwitchBanner(), banner);
        QCOMPARE(rig.isShown("killSwitchBanner"), banner);
        QCOMPARE(rig.isShown("connectionGlobe"), !banner);
    }

    // What the dashboard cannot do itself it asks of its prompts, and an accepted offer runs the finder
    // for the selection.
    void promptsAreAskedWhatTheUserDecides_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QStringList>("asked");
        const QString offer = text("offer Trouble connecting?");
        QTest::newRow("no plan") << text("no plan") << false << QStringList{text("paywall")};
        QTest::newRow("no selection") << text("no selection") << false
                                      << QStringList{text("message Please select a server first")};
        QTest::newRow("trouble declined") << text("error") << false << QStringList{offer};
        QTest::newRow("trouble accepted")
            << text("error") << true << QStringList{offer, text("finder nl-ams.quindle.example")};
    }
    void promptsAreAskedWhatTheUserDecides()
    {
        QFETCH(QString, how);
        QFETCH(bool, accept);
        QFETCH(QStringList, asked);
        HomeRig::Options options;
        options.plan = how != QLatin1String("no plan");
        if (how == QLatin1String("no selection"))
            options.locations.clear();
        HomeRig rig(options);
        rig.open();
        QStringList record;
        rig.reactions().setPrompts(std::make_unique<ScriptedPrompts>(record, accept));

        if (how == QLatin1String("error")) {
            QVERIFY(rig.reach(S::connecting));
            QVERIFY(rig.reach(S::error));
        } else {
            QTest::mouseClick(rig.mainButton(), Qt::LeftButton);
        }
        QTRY_COMPARE(record, asked);
        // Anything more would follow within a turn or two.
        QTest::qWait(30);
        QCOMPARE(record, asked);
        QCOMPARE(rig.status(), how == QLatin1String("error") ? S::error : S::disconnected);
    }

    // The layout refreshes the stored membership after its first frame, but only while it is shown.
    void membershipRefreshOnlyWhileTheLayoutIsShown_data()
    {
        QTest::addColumn<bool>("closedAtOnce");
        QTest::newRow("shown") << false;
        QTest::newRow("closed before its first frame") << true;
    }
    void membershipRefreshOnlyWhileTheLayoutIsShown()
    {
        QFETCH(bool, closedAtOnce);
        HomeRig rig;
        const std::shared_ptr<MembershipStateNotifier> membership = rig.shell.container.read(membershipStateProvider);
        await(membership->refresh());
        const std::optional<QString> before = membership->state().productName;
        json::Value data = test::membershipData();
        data["product"]["name"] = "Renamed";
        await(WebSession().persistMembership(Membership::fromJson(data)));
        QVERIFY(before != std::optional(text("Renamed")));

        rig.shell.navigator->push(routes::home);
        if (closedAtOnce)
            rig.shell.navigator->clearAndPush(routes::login);
        if (closedAtOnce)
            QTest::qWait(50); // a refresh would follow the first frame, a turn or two away; none may come
        else
            QTRY_COMPARE(membership->state().productName, std::optional(text("Renamed")));
        QCOMPARE(membership->state().productName, closedAtOnce ? before : std::optional(text("Renamed")));
    }
};

QTEST_MAIN(HomeReactionsTest)
#include "tst_homereactions.moc"
