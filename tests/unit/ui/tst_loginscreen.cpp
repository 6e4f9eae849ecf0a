/*
 * Drives the login and no-plan screens inside a ShellRig and checks what they show, where they
 * lead, and which messages and stored secrets they leave. A test first puts a session into the
 * rig's stores and scripts the backend or browser, then opens a route, waits for the login screen
 * to settle on a body, and clicks widgets by object name. The stores are prepared before the route
 * is opened; a test that wants something to break later waits for the signed-in body first. Screen
 * changes arrive through the event loop, hence the QTRY macros.
 */
#include "ShellRig.h"
#include "TestSupport.h"
#include "navigation/Routes.h"
#include "screens/LoginScreen.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "widgets/BusyButton.h"
#include "widgets/BusyIndicator.h"
#include "widgets/ElidedLabel.h"

#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;
using test::BrowserPlayer;
using test::ScriptedResponse;
using test::text;

// Lets Body be used as a column type in the test tables. The macro specialises a Qt template, so
// it has to stand outside any namespace and name the type in full.
Q_DECLARE_METATYPE(quindle::LoginScreen::Body)

namespace {

const QString membershipPath = text("/api/me/membership");
using Body = LoginScreen::Body;

LoginScreen* loginScreen(const test::ShellRig& rig)
{
    // Gives null when the rig's screen is of another type. The tests dereference the result
    // directly, so call this just where the login screen is expected to be the current one.
    return qobject_cast<LoginScreen*>(rig.screen());
}

QString signedInText(const test::ShellRig& rig)
{
    return rig.find<ElidedLabel>("signedInAs")->text();
}

} // namespace

class LoginScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bodyFollowsTheStoredSession_data()
    {
        QTest::addColumn<QString>("token"); // null: none stored
        QTest::addColumn<QString>("email"); // null: none stored
        QTest::addColumn<bool>("brokenStore");
        QTest::addColumn<Body>("body");
        QTest::addColumn<QString>("who");
        QTest::newRow("no session") << QString() << QString() << false << Body::signedOut << QString();
        QTest::newRow("signed in") << text("tok") << text("me@example.com") << false << Body::signedIn
                                   << text("Signed in as me@example.com");
        // Without an address the screen is still signed in and falls back to a sentence that names
        // nobody.
        QTest::newRow("token without e-mail")
            << text("tok") << QString() << false << Body::signedIn << text("You're signed in.");
        // A stored token that is empty counts as no session, even with an address beside it.
        QTest::newRow("empty token") << text("") << text("me@example.com") << false << Body::signedOut << QString();
        QTest::newRow("store unreadable")
            << text("tok") << text("me@example.com") << true << Body::signedOut << QString();
    }

    void bodyFollowsTheStoredSession()
    {
        QFETCH(QString, token);
        QFETCH(QString, email);
        QFETCH(bool, brokenStore);
        QFETCH(Body, body);
        QFETCH(QString, who);
        test::ShellRig rig;
        // The test is for null rather than empty, so that a row can store an empty string as well
        // as store nothing.
        if (!token.isNull())
            rig.device.setSecret("sanctum_access_token", token);
        if (!email.isNull())
            test::await(PreferencesManager().saveUserEmail(email));
        // Set after the token and address are in place: the row then has a complete session that
        // cannot be read, and still expects the signed-out body.
        if (brokenStore)
            rig.device.secrets->failure = text("locked");

        rig.open(routes::login);
        // The screen starts in the loading body and leaves it once the session has been looked up,
        // so the comparisons below have to wait for that.
        QTRY_VERIFY(loginScreen(rig)->body() != Body::loading);
        QCOMPARE(loginScreen(rig)->body(), body);
        QCOMPARE(rig.isShown("signedOutBody"), body == Body::signedOut);
        QCOMPARE(rig.isShown("signedInBody"), body == Body::signedIn);
        QVERIFY(!rig.isShown("identityLoading"));
        if (body == Body::signedIn) {
            // The label's full text is compared, which does not depend on how much of it fits.
            QCOMPARE(signedInText(rig), who);
            QCOMPARE(rig.find<QPushButton>("signOutButton")->text(), text("Sign out"));
        } else {
            QCOMPARE(rig.find<QPushButton>("signInButton")->text(), text("Sign in"));
            QCOMPARE(rig.find<QPushButton>("createAccountButton")->text(), text("Create account"));
            QCOMPARE(rig.find<QPushButton>("emailCodeButton")->text(), text("Sign in with an email code"));
        }
    }

    void aLongAddressIsCutNotWrapped()
    {
        test::ShellRig rig;
        rig.device.setSecret("sanctum_access_token", text("tok"));
        test::await(PreferencesManager().saveUserEmail(text("a.very.long.name.that.goes.on@subdomain.example.com")));
        rig.navigator->resize(900, 700);
        rig.open(routes::login);
        QTRY_COMPARE(loginScreen(rig)->body(), Body::signedIn);
        auto* who = rig.find<ElidedLabel>("signedInAs");
        // At 160 px the address cannot fit. The label must then end in an ellipsis (U+2026) and
        // keep the height of one text line; a wrapped label would be taller.
        who->resize(160, who->height());
        QVERIFY(who->shownText().endsWith(QChar(0x2026)));
        QCOMPARE(who->height(), who->fontMetrics().height());
    }

    void signedOutButtonsOpenTheirRoutes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("route");
        QTest::newRow("sign in") << text("signInButton") << routes::webLogin;
        QTest::newRow("create account") << text("createAccountButton") << routes::registration;
        QTest::newRow("email code") << text("emailCodeButton") << routes::backupLogin;
    }

    void signedOutButtonsOpenTheirRoutes()
    {
        QFETCH(QString, button);
        QFETCH(QString, route);
        test::ShellRig rig;
        rig.browser->behaviour = BrowserPlayer::Behaviour::Stay;
        rig.open(routes::login);
        QTRY_COMPARE(loginScreen(rig)->body(), Body::signedOut);
        // The temporary byte array lives until the end of the full expression, so the pointer is
        // valid throughout the click.
        QVERIFY(rig.click(button.toLatin1().constData()));
        // The route is stacked on top of the login screen instead of replacing it, which is what
        // lets pop() below succeed.
        QCOMPARE(rig.history(), (QStringList{routes::login, route}));
        // Back returns to the login screen.
        QVERIFY(rig.navigator->pop());
        QCOMPARE(rig.history(), QStringList{routes::login});
    }

    void continueOutcomes_data()
    {
        QTest::addColumn<int>("status"); // 0: backend unreachable; -1: token gone meanwhile
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<Body>("body");
        QTest::addColumn<QStringList>("messages");
        const QStringList stay{routes::login};
        QTest::newRow("plan active") << 200 << QStringList{routes::home} << Body::signedIn << QStringList();
        // A 404 is an answer, not a failure: it leads home without a message, just as a 200 does.
        QTest::newRow("no plan goes home too") << 404 << QStringList{routes::home} << Body::signedIn << QStringList();
        // A 401 ends the session as well as the attempt, so the body changes to signed out. An
        // unreachable backend, in the next row, leaves the user signed in.
        QTest::newRow("session expired") << 401 << stay << Body::signedOut
                                         << QStringList{text("Session expired. Please sign in again.")};
        QTest::newRow("backend unreachable")
            << 0 << stay << Body::signedIn << QStringList{text("Network error. Please check your connection.")};
        QTest::newRow("token gone") << -1 << stay << Body::signedOut << QStringList();
    }

    void continueOutcomes()
    {
        // The body column is compared just for rows that stay on the login screen; in the two rows
        // that go home its value is not looked at.
        QFETCH(int, status);
        QFETCH(QStringList, history);
        QFETCH(Body, body);
        QFETCH(QStringList, messages);
        test::ShellRig rig;
        rig.signIn(text("me@example.com"), false);
        // A positive status becomes a scripted reply held back for 60 ms, long enough for the
        // waiting state to be observed after the click. Status 0 stops the server, and -1 leaves
        // the backend alone.
        if (status > 0)
            rig.device.web.on(
                "GET", membershipPath,
                ScriptedResponse{
                    status, status == 200 ? test::membershipBody() : QByteArray("{}"), {}, "application/json", 60ms});
        else if (status == 0)
            rig.device.web.stop();
        rig.open(routes::login);
        QTRY_COMPARE(loginScreen(rig)->body(), Body::signedIn);
        // The token goes after the signed-in body has appeared and before the click. Removed any
        // earlier, the screen would load as signed out and offer no Continue.
        if (status < 0)
            rig.device.secrets->values.remove(text("sanctum_access_token"));

        auto* continueButton = rig.find<BusyButton>("continueButton");
        QCOMPARE(continueButton->label(), text("Continue"));
        QVERIFY(rig.click("continueButton"));
        // While the backend is asked, both buttons wait and Continue shows its ring instead of its label.
        // Under Wine the refused connection to the stopped backend ends the attempt before the click
        // returns, so it is over before it could be seen waiting; Windows itself refuses later.
        const bool seenAsking = status > 0 || (status == 0 && !test::runsUnderWine());
        // With status -1 no reply is being held back, so that row makes no claim about a waiting
        // state.
        if (seenAsking) {
            QVERIFY(continueButton->isBusy());
            QVERIFY(!continueButton->isEnabled());
            QVERIFY(continueButton->text().isEmpty());
            QVERIFY(continueButton->ring()->isVisible());
            QVERIFY(!rig.find<QPushButton>("signOutButton")->isEnabled());
        }

        QTRY_COMPARE(rig.history(), history);
        // Rows that go home have the login screen taken off the stack, so neither loginScreen(rig)
        // nor continueButton may be used for them. In the other rows the buttons must be usable
        // again and the label back in place of the ring.
        if (history == QStringList{routes::login}) {
            QTRY_COMPARE(loginScreen(rig)->body(), body);
            QTRY_VERIFY(!loginScreen(rig)->isBusy());
            QVERIFY(rig.find<QPushButton>("signOutButton")->isEnabled());
            QVERIFY(continueButton->isEnabled());
            QCOMPARE(continueButton->text(), text("Continue"));
        }
        QCOMPARE(rig.messages.texts(), messages);
    }

    void signOutForgetsTheSession()
    {
        test::ShellRig rig;
        rig.signIn(text("me@example.com"), true);
        rig.open(routes::login);
        QTRY_COMPARE(loginScreen(rig)->body(), Body::signedIn);
        QVERIFY(rig.click("signOutButton"));
        QTRY_COMPARE(loginScreen(rig)->body(), Body::signedOut);
        QVERIFY(!loginScreen(rig)->isBusy());
        QCOMPARE(rig.device.secret("sanctum_access_token"), std::nullopt);
        // Signing out does more than remove the token: it leaves this flag behind in the secret
        // store.
        QCOMPARE(rig.device.secret("force_reauth_next_signin"), std::optional(text("true")));
        QVERIFY(rig.messages.messages.isEmpty());
    }

    void signOutThatTheStoreRefusesIsSaid()
    {
        test::ShellRig rig;
        rig.signIn(text("me@example.com"), false);
        rig.open(routes::login);
        QTRY_COMPARE(loginScreen(rig)->body(), Body::signedIn);
        // The store fails from here on, not earlier, because loading the screen reads it too: an
        // unreadable store would show the signed-out body, with no sign-out button to press.
        rig.device.secrets->failure = text("The keyring is locked");
        QVERIFY(rig.click("signOutButton"));
        // Exactly one message is expected, and the screen must stop being busy even though signing
        // out failed.
        QTRY_COMPARE(rig.messages.messages.size(), 1);
        QTRY_VERIFY(!loginScreen(rig)->isBusy());
    }

    // ---- the no-plan screen ----

    void noPlanOffersTheSubscriptionPage_data()
    {
        // The enum travels as an int and is cast back in the test, so it needs no metatype
        // declaration of its own.
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<bool>("message");
        QTest::newRow("browser opens") << int(BrowserPlayer::Behaviour::Stay) << false;
        QTest::newRow("no browser") << int(BrowserPlayer::Behaviour::Refuse) << true;
    }

    void noPlanOffersTheSubscriptionPage()
    {
        QFETCH(int, behaviour);
        QFETCH(bool, message);
        test::ShellRig rig;
        rig.browser->behaviour = BrowserPlayer::Behaviour(behaviour);
        rig.open(routes::noPlan);
        QCOMPARE(rig.textOf("noPlanTitle"), text("No active plan"));
        QCOMPARE(rig.textOf("noPlanText"), text("Choose a plan to start connecting."));
        QCOMPARE(rig.find<QLabel>("topBarTitle")->text(), text("Subscribe"));
        QVERIFY(!rig.find("backButton"));
        QVERIFY(rig.click("subscribeButton"));
        // The address is recorded in both rows, so a refused attempt counts as opened here; what
        // tells the rows apart is the message.
        QTRY_COMPARE(rig.browser->opened, QList<QUrl>{QUrl(rig.device.web.origin())});
        QTRY_COMPARE(rig.messages.messages.size(), message ? 1 : 0);
    }

    void useADifferentAccountSignsOutAndLeavesOnlyTheLogin()
    {
        test::ShellRig rig;
        rig.signIn(text("me@example.com"), false);
        rig.open(routes::home);
        rig.open(routes::noPlan);
        QVERIFY(rig.click("differentAccountButton"));
        // Two screens, home and no-plan, are on the stack before the click. Both must go, so that
        // nothing of the old account can be reached by going back.
        QTRY_COMPARE(rig.history(), QStringList{routes::login});
        QCOMPARE(rig.device.secret("sanctum_access_token"), std::nullopt);
        QTRY_COMPARE(loginScreen(rig)->body(), Body::signedOut);
    }
};

QTEST_MAIN(LoginScreenTest)
#include "tst_loginscreen.moc"
