/*
 * Drives the account part of the settings page through its own buttons and dialogs: what the card
 * shows for a stored account, and what log-out and deletion do to the token, the tunnel, the
 * membership and the route. Each test builds a rig, puts account data and scripted answers in
 * place, opens the page, and then acts on it. Two tests hook the driver's stop and read the token
 * at that moment, which proves the order of steps: the tunnel is stopped while the token is still
 * stored. Outcomes arrive on later turns of the event loop, so the tests poll for the first sign
 * of one before they compare the rest.
 */
#include "SettingsRig.h"
#include "TestSupport.h"
#include "account/WebSession.h"
#include "navigation/Routes.h"
#include "settings/AccountCard.h"
#include "storage/PreferencesManager.h"
#include "widgets/BusyButton.h"
#include "widgets/ModernDialog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

using namespace quindle;
using namespace std::chrono_literals;
using test::SettingsRig;
using test::text;

namespace {

const QString accountPath = QStringLiteral("/api/me");
const char* const tokenKey = "sanctum_access_token";

QString dialogTitle(ModernDialog* dialog)
{
    // The labels are found by object name, and neither the dialog nor the label is checked for
    // null, so tests verify the dialog before they call these helpers.
    return dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text();
}

QString dialogMessage(ModernDialog* dialog)
{
    return dialog->findChild<QLabel*>(QStringLiteral("dialogMessage"))->accessibleName();
}

QString buttonText(ModernDialog* dialog, const char* name)
{
    return dialog->findChild<QPushButton*>(QLatin1String(name))->text();
}

// Signs in with a plan that ends mid-day, so its date is the same in every time zone.
void signInWithPlan(SettingsRig& rig, const QString& email, const std::optional<QString>& productName)
{
    // The rig is not used, yet it has to exist first: this session writes to the same storage that
    // the page reads, so the call belongs between building the rig and open().
    WebSession session;
    test::await(session.storeUserSession(QStringLiteral("token-abc"),
                                         email.isEmpty() ? std::nullopt : std::optional(email), 42));
    json::Value data = test::membershipData();
    data["expires_at"] = "2099-06-15T12:00:00Z";
    // A missing name is written as null, so that a name in the sample data cannot stay in place.
    if (productName)
        data["product"]["name"] = productName->toStdString();
    else
        data["product"]["name"] = nullptr;
    test::await(session.persistMembership(Membership::fromJson(data)));
    Q_UNUSED(rig);
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table, and its partner
// runs once for each row; the rig is a local variable there, so every row starts with a new one.
class SettingsAccountTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- the card ----

    void cardShowsWhoAndThePlan_data()
    {
        QTest::addColumn<QString>("email"); // empty: none stored
        QTest::addColumn<bool>("plan");
        QTest::addColumn<QString>("name"); // null: the plan has no name
        QTest::addColumn<QString>("shownEmail");
        QTest::addColumn<QString>("planLine");
        QTest::newRow("named plan") << "ada@example.com" << true << "Quindle Annual"
                                    << "ada@example.com" << text("Quindle Annual · until Jun 15, 2099");
        // QString() is null and not just empty, which the test turns into a plan without a name;
        // the card then begins the line with "Premium".
        QTest::newRow("plan without a name")
            << "ada@example.com" << true << QString() << "ada@example.com" << text("Premium · until Jun 15, 2099");
        QTest::newRow("no e-mail") << QString() << true << "Quindle Annual" << text("—")
                                   << text("Quindle Annual · until Jun 15, 2099");
        QTest::newRow("no plan") << "ada@example.com" << false << QString() << "ada@example.com"
                                 << "No active subscription";
    }
    void cardShowsWhoAndThePlan()
    {
        QFETCH(QString, email);
        QFETCH(bool, plan);
        QFETCH(QString, name);
        QFETCH(QString, shownEmail);
        QFETCH(QString, planLine);
        SettingsRig rig(QStringLiteral("ikev2"), false);
        if (plan)
            signInWithPlan(rig, email, name.isNull() ? std::nullopt : std::optional(name));
        else
            rig.shell.signIn(email, false);
        SettingsScreen* page = rig.open();
        _AccountCard* card = page->accountCard();

        // open() waits for the controller's load; the card may get its account data later, so both
        // texts are polled.
        QTRY_COMPARE(card->emailText(), shownEmail);
        QTRY_COMPARE(card->planText(), planLine);
        QCOMPARE(card->subscribeButton()->isVisible(), !plan);
        if (plan)
            return;
        QTest::mouseClick(card->subscribeButton(), Qt::LeftButton);
        QTRY_COMPARE(rig.shell.browser->opened.size(), 1);
        QCOMPARE(rig.shell.browser->opened.first().toString(QUrl::StripTrailingSlash), rig.shell.device.web.origin());
    }

    void cardFollowsAMembershipReset()
    {
        SettingsRig rig(QStringLiteral("ikev2"), false);
        signInWithPlan(rig, QStringLiteral("ada@example.com"), QStringLiteral("Pro"));
        SettingsScreen* page = rig.open();
        QTRY_COMPARE(page->accountCard()->planText(), text("Pro · until Jun 15, 2099"));

        test::await(PreferencesManager().clearMembershipMetadata());
        // Clearing the stored data is not enough, as the container may still hold the membership
        // it read; invalidating makes the provider read again, and the card on the open page has
        // to follow.
        rig.shell.container.invalidate(membershipStateProvider);

        QTRY_COMPARE(page->accountCard()->planText(), text("No active subscription"));
        QVERIFY(page->accountCard()->subscribeButton()->isVisible());
    }

    // ---- log-out ----

    void logOutWhileConnectedStopsFirstAndLeavesNoWayBack()
    {
        SettingsRig rig;
        // The stop takes a moment, so the press is seen at work.
        rig.drivers.script.stopDuration = 150ms;
        rig.serveLocations({"nl.example"});
        SettingsScreen* page = rig.open();
        rig.reach(VpnStatus::connected);
        std::optional<QString> tokenAtStop;
        // Runs when the driver is told to stop. If the log-out cleared the token first, this would
        // record nullopt and the comparison with "token-abc" below would fail.
        rig.drivers.last()->onStop = [&] { tokenAtStop = rig.shell.device.secret(tokenKey); };
        const auto membershipBefore = rig.shell.container.read(membershipStateProvider);

        QTest::mouseClick(page->logOutButton(), Qt::LeftButton);
        ModernDialog* dialog = rig.waitForModernDialog();
        QVERIFY(dialog);
        QCOMPARE(dialogTitle(dialog), text("Log out"));
        QCOMPARE(dialogMessage(dialog), text("Are you sure you want to log out?"));
        QCOMPARE(buttonText(dialog, "dialogConfirm"), text("Log out"));
        QCOMPARE(buttonText(dialog, "dialogCancel"), text("Cancel"));
        QVERIFY(SettingsRig::press(dialog, "dialogConfirm"));
        QTRY_VERIFY(page->logOutButton()->isBusy());
        // A second press while it runs starts nothing more.
        SettingsRig::press(dialog, "dialogConfirm");

        QTRY_COMPARE(rig.shell.navigator->currentRoute(), routes::login);
        // One entry means that the settings page is off the stack, so there is nothing to go back
        // to.
        QCOMPARE(rig.shell.history(), QStringList{routes::login});
        QCOMPARE(rig.drivers.last()->calls.count(QStringLiteral("stopVPN")), 1);
        QCOMPARE(tokenAtStop, std::optional(QStringLiteral("token-abc")));
        QCOMPARE(rig.shell.device.secret(tokenKey), std::nullopt);
        QVERIFY(!SettingsRig::stored(prefs::userEmail).isValid());
        // Remember-me stays on record as false, while the e-mail is removed: stored() gives an
        // invalid value for an absent key.
        QCOMPARE(SettingsRig::stored(prefs::rememberMe), QVariant(false));
        QVERIFY(rig.shell.container.read(membershipStateProvider) != membershipBefore);
    }

    void logOutClosedByEscapeMidwayStillEndsOnLogin()
    {
        SettingsRig rig;
        rig.drivers.script.stopDuration = 150ms;
        rig.serveLocations({"nl.example"});
        SettingsScreen* page = rig.open();
        rig.reach(VpnStatus::connected);

        QTest::mouseClick(page->logOutButton(), Qt::LeftButton);
        ModernDialog* dialog = rig.waitForModernDialog();
        QVERIFY(SettingsRig::press(dialog, "dialogConfirm"));
        // The stop takes 150 ms, so Escape arrives while the log-out is still at work and has to
        // finish without its dialog.
        QTest::keyClick(dialog, Qt::Key_Escape);

        QTRY_COMPARE(rig.shell.navigator->currentRoute(), routes::login);
        QCOMPARE(rig.shell.device.secret(tokenKey), std::nullopt);
    }

    void logOutDeclinedChangesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
    }
    void logOutDeclinedChangesNothing()
    {
        QFETCH(QString, how);
        SettingsRig rig;
        rig.serveLocations({"nl.example"});
        SettingsScreen* page = rig.open();
        rig.reach(VpnStatus::connected);

        QTest::mouseClick(page->logOutButton(), Qt::LeftButton);
        ModernDialog* dialog = rig.waitForModernDialog();
        if (how == QLatin1String("cancel"))
            QVERIFY(SettingsRig::press(dialog, "dialogCancel"));
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        // Whatever a cancel did would be on record within a turn or two.
        QTest::qWait(50);

        // A polled check would pass at once here, as nothing is meant to change; hence the fixed
        // wait before these comparisons.
        QCOMPARE(rig.shell.navigator->currentRoute(), routes::home);
        QCOMPARE(rig.shell.device.secret(tokenKey), std::optional(QStringLiteral("token-abc")));
        QVERIFY(!rig.drivers.last()->calls.contains(QStringLiteral("stopVPN")));
        // And it can be asked again, once the answer is taken.
        QTRY_VERIFY(!page->controller().isAskingAboutAccount());
        QTest::mouseClick(page->logOutButton(), Qt::LeftButton);
        // waitForModernDialog() takes visible dialogs only, so the closed first one cannot pass
        // for the second.
        QVERIFY(rig.waitForModernDialog());
    }

    // ---- deletion ----

    void deletionOutcomes_data()
    {
        QTest::addColumn<bool>("token");
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("toLogin");
        QTest::addColumn<QString>("message");
        const QString rateLimited = text("Too many attempts — please try again in a minute.");
        const QString failed = text("Couldn't delete your account just now — check your connection and try again.");
        QTest::newRow("deleted") << true << 200 << false << true << QString();
        QTest::newRow("deleted while connected") << true << 200 << true << true << QString();
        QTest::newRow("token refused") << true << 401 << false << true << QString();
        // Status 200 is not reached in this row: without a token no request is sent, and the page
        // goes to login all the same.
        QTest::newRow("no stored token") << false << 200 << false << true << QString();
        QTest::newRow("rate-limited while connected") << true << 429 << true << false << rateLimited;
        QTest::newRow("network error") << true << 0 << false << false << failed;
    }
    void deletionOutcomes()
    {
        QFETCH(bool, token);
        QFETCH(int, status);
        QFETCH(bool, connected);
        QFETCH(bool, toLogin);
        QFETCH(QString, message);
        SettingsRig rig;
        // The default rig has signed in already, so the token is taken out again before the page
        // opens.
        if (!token)
            rig.shell.device.secrets->values.remove(QLatin1String(tokenKey));
        test::ScriptedResponse answer{.status = status};
        // A status of 0 makes the server drop the connection, which gives the page a network error
        // and no HTTP answer.
        answer.drop = status == 0;
        rig.shell.device.web.on("DELETE", accountPath, answer);
        rig.serveLocations({"nl.example"});
        SettingsScreen* page = rig.open();
        if (connected)
            rig.reach(VpnStatus::connected);
        std::optional<QString> tokenAtStop;
        // Set after reach(), when last() is the driver that carries the tunnel; on an earlier
        // driver the hook might not run.
        rig.drivers.last()->onStop = [&] { tokenAtStop = rig.shell.device.secret(tokenKey); };
        const auto membershipBefore = rig.shell.container.read(membershipStateProvider);

        QTest::mouseClick(page->deleteAccountButton(), Qt::LeftButton);
        // Closed, the dialog is deleted soon after.
        QPointer<ModernDialog> dialog = rig.waitForModernDialog();
        QVERIFY(dialog);
        QCOMPARE(dialogTitle(dialog), text("Delete account"));
        QCOMPARE(dialogMessage(dialog),
                 text("This permanently deletes your Quindle account and all data associated with it. This cannot be "
                      "undone.\n\nDeleting your account does not cancel an active subscription. To avoid further "
                      "charges, cancel it in Settings → Apple ID → Subscriptions on your Mac."));
        QCOMPARE(buttonText(dialog, "dialogConfirm"), text("Delete account"));
        QVERIFY(SettingsRig::press(dialog, "dialogConfirm"));

        // The 200, 401 and missing-token rows all end on login with the token gone; the 429 and
        // dropped-connection rows keep both the page and the token.
        if (toLogin) {
            QTRY_COMPARE(rig.shell.navigator->currentRoute(), routes::login);
            QCOMPARE(rig.shell.history(), QStringList{routes::login});
            QCOMPARE(rig.shell.device.secret(tokenKey), std::nullopt);
        } else {
            QTRY_VERIFY(rig.shell.messages.texts().contains(message));
            QCOMPARE(rig.shell.navigator->currentRoute(), routes::home);
            QCOMPARE(rig.shell.device.secret(tokenKey), std::optional(QStringLiteral("token-abc")));
            // The QPointer turns null once the dialog is deleted; hidden but not yet deleted
            // counts as closed too.
            QVERIFY(!dialog || !dialog->isVisible());
        }
        QCOMPARE(rig.shell.device.web.requestsTo(accountPath).size(), token ? 1 : 0);
        QCOMPARE(rig.drivers.last()->calls.contains(QStringLiteral("stopVPN")), connected);
        if (connected)
            QCOMPARE(tokenAtStop, std::optional(QStringLiteral("token-abc")));
        // Holds in all six rows: the membership state is renewed even where the account could not
        // be deleted.
        QVERIFY(rig.shell.container.read(membershipStateProvider) != membershipBefore);
    }

    // A deletion the service refuses, and a log-out whose first step (clearing the stored
    // credentials) meets a damaged preferences file.
    void failingAccountActionLeavesTheDialogOpen_data()
    {
        QTest::addColumn<bool>("deletion");
        QTest::addColumn<QString>("message"); // a pattern matching the whole message
        QTest::newRow("deletion") << true << QStringLiteral("Account deletion failed \\(HTTP 500\\)\\.");
        QTest::newRow("log-out") << false << QStringLiteral("The settings file .* is damaged.*");
    }
    void failingAccountActionLeavesTheDialogOpen()
    {
        QFETCH(bool, deletion);
        QFETCH(QString, message);
        SettingsRig rig;
        rig.shell.device.web.on("DELETE", accountPath, {.status = 500});
        SettingsScreen* page = rig.open();
        const auto membershipBefore = rig.shell.container.read(membershipStateProvider);
        // Damaged after open(), so that the page has loaded from a good file and the log-out is
        // what meets the bad one.
        if (!deletion)
            SettingsRig::damagePreferences();

        QTest::mouseClick(deletion ? page->deleteAccountButton() : page->logOutButton(), Qt::LeftButton);
        QPointer<ModernDialog> dialog = rig.waitForModernDialog();
        QVERIFY(SettingsRig::press(dialog, "dialogConfirm"));
        const QRegularExpression expected(QRegularExpression::anchoredPattern(message));
        // Exactly one message must match; the anchored pattern covers the whole text, so a longer
        // message around the expected one does not count.
        QTRY_COMPARE(rig.shell.messages.texts().filter(expected).size(), 1);
        QTRY_VERIFY(!dialog->isConfirming());
        QVERIFY(!page->controller().isLoggingOut());

        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(rig.shell.navigator->currentRoute(), routes::home);
        QCOMPARE(rig.shell.device.secret(tokenKey), std::optional(QStringLiteral("token-abc")));
        // Equal here, where the deletion outcomes above expect a new state: a failure that leaves
        // the dialog open also leaves the membership as it was.
        QCOMPARE(rig.shell.container.read(membershipStateProvider), membershipBefore);
        // Cancel still closes it, and nothing is acted on.
        QVERIFY(SettingsRig::press(dialog, "dialogCancel"));
        // Whatever a cancel did would be on record within a turn or two.
        QTest::qWait(30);
        QCOMPARE(rig.shell.navigator->currentRoute(), routes::home);
        QCOMPARE(rig.shell.messages.texts().size(), 1);
    }
};

// QTEST_MAIN supplies main() with the application object that widgets need. The .moc include after
// it is required because a class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(SettingsAccountTest)
#include "tst_settingsaccount.moc"
