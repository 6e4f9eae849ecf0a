/*
 * Tests what a login leaves in the preferences and secrets, what a logout takes away, and how a
 * subscription page that cannot be opened is reported. The tests make an AccountFixture first,
 * fill the stores, run the call and read the outcome back. The last two also replace the default
 * browser launcher with a BrowserPlayer and collect messages through a replaced sink, and both
 * replacements are undone at the end.
 */
#include "AccountFixture.h"
#include "BrowserPlayer.h"
#include "TestSupport.h"
#include "account/LoginNotifier.h"
#include "account/PaywallFlow.h"
#include "account/TransientMessage.h"
#include "account/WebSession.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"

#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;
using test::BrowserPlayer;
using test::text;

namespace {

// Collects the transient messages while it lives.
struct MessageCapture {
    QList<QPair<QObject*, QString>> messages;
    TransientMessageSink previous;
    MessageCapture()
    {
        // The sink is shared by the whole program, so the earlier one is kept and the destructor
        // puts it back. The callback holds this object's address: the capture must stay where it
        // was made, and nested captures must end in reverse order.
        previous = setTransientMessageSink([this](QObject* screen, const QString& message, MessageTone) {
            messages.append({screen, message});
        });
    }
    ~MessageCapture() { setTransientMessageSink(std::move(previous)); }
};

} // namespace

class LoginTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsRememberedCredentialsOnlyWhenAsked_data()
    {
        QTest::addColumn<int>("rememberMe"); // -1: never written
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::newRow("remembered") << 1 << text("vpnuser") << text("plain");
        QTest::newRow("remembered, no password") << 1 << text("vpnuser") << QString();
        QTest::newRow("not remembered") << 0 << text("vpnuser") << text("plain");
        QTest::newRow("never asked") << -1 << text("vpnuser") << text("plain");
    }

    void loadsRememberedCredentialsOnlyWhenAsked()
    {
        QFETCH(int, rememberMe);
        QFETCH(QString, username);
        QFETCH(QString, password);
        test::AccountFixture device;
        PreferenceStore& store = PreferenceStore::instance();
        // With -1 the key stays unwritten, which tests how a missing choice is read: it must count
        // as a no.
        if (rememberMe >= 0)
            store.write(prefs::rememberMe, rememberMe == 1);
        store.write(prefs::username, username);
        if (!password.isNull())
            store.write(prefs::password, password);

        LoginNotifier notifier;
        // The credentials are in the store in every row, but without a yes to rememberMe the state
        // must stay blank. A password that was never stored is expected as an empty text.
        const LoginState expected =
            rememberMe == 1 ? LoginState{username, password.isNull() ? text("") : password, false} : LoginState{};
        // The comparison is repeated for a while, because the state may be filled only after the
        // constructor has returned.
        QTRY_COMPARE(notifier.state(), expected);
    }

    void logoutForgetsTheLoginAndSignsOut()
    {
        test::AccountFixture device;
        PreferencesManager preferences;
        PreferenceStore::instance().write(prefs::rememberMe, true);
        PreferenceStore::instance().write(prefs::password, text("plain"));
        WebSession session;
        test::await(session.storeUserSession(text("tok"), text("me@example.com"), 1));
        test::await(session.persistMembership(Membership::fromJson(test::membershipData())));
        test::await(
            preferences.saveVpnConnectionState(text("d"), text("c"), text("co"), text("CC"), text("ip"), text("n")));
        test::await(preferences.saveKillSwitch(true));
        test::await(preferences.addFavoriteServer(text("fav.example")));

        LoginNotifier notifier;
        // Waits until the stored login has been loaded, so that a late load cannot refill the
        // state after the logout. The name was not written directly above; it comes from the
        // membership that was persisted.
        QTRY_COMPARE(notifier.state().usernameField, text("vpnuser"));
        test::await(notifier.logout());

        QCOMPARE(notifier.state(), LoginState{});
        const StoredCredentials remembered = test::await(preferences.getCredentials());
        QCOMPARE(remembered.username, std::nullopt);
        QCOMPARE(remembered.password, std::nullopt);
        QCOMPARE(test::await(preferences.getRememberMe()), false);
        QCOMPARE(test::await(preferences.getVpnConnectionState()).isConnected, false);
        QVERIFY(!device.secret("sanctum_access_token"));
        QVERIFY(!device.secret("vpn_password_secure"));
        // The one secret checked here that a logout must set and not remove.
        QCOMPARE(device.secret("force_reauth_next_signin"), std::optional(text("true")));
        QCOMPARE(test::await(preferences.getUserEmail()), std::nullopt);
        // Choices that are the user's, not the account's, survive.
        QCOMPARE(test::await(preferences.getKillSwitch()), true);
        QCOMPARE(test::await(preferences.getFavoriteServers()), QStringList{text("fav.example")});
    }

    void signedInIdentity_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("present");
        QTest::newRow("token and e-mail") << text("tok") << text("me@example.com") << true;
        QTest::newRow("token only") << text("tok") << QString() << true;
        // A token decides whether there is an identity: an empty one counts as none, and an e-mail
        // alone is not enough.
        QTest::newRow("empty token") << text("") << text("me@example.com") << false;
        QTest::newRow("no token") << QString() << text("me@example.com") << false;
    }

    void signedInIdentity()
    {
        QFETCH(QString, token);
        QFETCH(QString, email);
        QFETCH(bool, present);
        test::AccountFixture device;
        // A null cell stores nothing at all, whereas the empty token is really written, so the two
        // rows test different cases.
        if (!token.isNull())
            device.setSecret("sanctum_access_token", token);
        if (!email.isNull())
            test::await(PreferencesManager().saveUserEmail(email));
        const std::optional<LoggedInIdentity> identity = test::await(readLoggedInIdentity());
        QCOMPARE(identity.has_value(), present);
        if (identity)
            QCOMPARE(identity->email, email.isNull() ? std::nullopt : std::optional(email));
    }

    void subscriptionPageFailureIsShownOnTheScreen_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<bool>("message");
        QTest::newRow("opened") << int(BrowserPlayer::Behaviour::Stay) << false;
        QTest::newRow("no browser") << int(BrowserPlayer::Behaviour::Refuse) << true;
        QTest::newRow("launcher failed") << int(BrowserPlayer::Behaviour::Fail) << true;
    }

    void subscriptionPageFailureIsShownOnTheScreen()
    {
        QFETCH(int, behaviour);
        QFETCH(bool, message);
        test::AccountFixture device;
        auto browser = std::make_shared<BrowserPlayer>();
        browser->behaviour = BrowserPlayer::Behaviour(behaviour);
        setDefaultBrowserLauncher(browser);
        MessageCapture capture;
        QObject screen;

        test::await(presentPaywallFlow(&screen));
        // Holds in all three rows, since the player records the address before it refuses or
        // throws.
        QCOMPARE(browser->opened, QList<QUrl>{QUrl(device.web.origin())});
        QCOMPARE(capture.messages.size(), message ? 1 : 0);
        if (message) {
            QCOMPARE(capture.messages.first().first, &screen);
            QCOMPARE(capture.messages.first().second,
                     text("Could not open the subscription page (%1)").arg(device.web.origin()));
        }
        // The default launcher outlasts this test, so the player is taken out before the next one
        // runs.
        setDefaultBrowserLauncher(nullptr);
    }

    void noMessageForAScreenThatIsGone()
    {
        test::AccountFixture device;
        auto browser = std::make_shared<BrowserPlayer>();
        browser->behaviour = BrowserPlayer::Behaviour::Refuse;
        // Keeps the launcher suspended for 20 ms, so the screen can be destroyed while the page is
        // still being opened. Without the delay the refusal could be reported while the screen
        // still exists.
        browser->openDelay = 20ms;
        setDefaultBrowserLauncher(browser);
        MessageCapture capture;
        auto screen = std::make_unique<QObject>();
        auto opening = openWebSubscription(screen.get());
        screen.reset();
        // The refusal arrives during this wait, when the screen is already gone. The flow was
        // given a plain pointer and has to notice that its target was destroyed before it shows a
        // message.
        test::await(std::move(opening));
        QVERIFY(capture.messages.isEmpty());
        setDefaultBrowserLauncher(nullptr);
    }
};

QTEST_GUILESS_MAIN(LoginTest)
#include "tst_login.moc"
