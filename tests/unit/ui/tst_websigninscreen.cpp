/*
 * Drives the browser sign-in screen inside a test::ShellRig, whose backend and browser are
 * scripted, and checks what the screen says, where navigation ends and what is left once the
 * screen is gone. The rig tests set up replies and browser behaviour first, then open the route,
 * because the run starts by itself with the screen's first frame. Phases change asynchronously, so
 * the tests wait with the QTRY macros before they look at a body or click. The heading and error
 * texts are also checked directly, without a rig.
 */
#include "ShellRig.h"
#include "TestSupport.h"
#include "account/MembershipStateNotifier.h"
#include "account/WebSignInController.h"
#include "navigation/Routes.h"
#include "screens/ErrorBody.h"
#include "screens/LoadingBody.h"
#include "screens/WebSignInScreen.h"
#include "storage/PreferencesManager.h"

#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

using namespace quindle;
using namespace std::chrono_literals;
using test::BrowserPlayer;
using test::ScriptedResponse;
using test::text;

// Lets the enum travel through a QTest data column, which stores its values by metatype. The macro
// has to stand outside any namespace, hence the qualified name.
Q_DECLARE_METATYPE(quindle::WebSignInPhase)

namespace {

// Shared by the scripted reply and by the check that no exchange took place; with two separate
// spellings that check could pass for the wrong path.
const QString exchangePath = text("/api/auth/device/exchange");
const QString membershipPath = text("/api/me/membership");
using P = WebSignInPhase;

// Gives null when another screen is on top. The callers use the result unchecked, so ask only
// while the sign-in screen is showing.
WebSignInScreen* signInScreen(const test::ShellRig& rig)
{
    return qobject_cast<WebSignInScreen*>(rig.screen());
}

// What the body on show says: its heading, and the message under it when it is the error body.
QString heading(const WebSignInScreen* screen)
{
    // Looks the label up afresh on each call because the screen swaps its body between loading and
    // error; both name their heading the same.
    return test::plainText(screen->currentBody()->findChild<QLabel*>(text("signInHeading")));
}

// Opens the browser sign-in over the login screen, as the login screen's buttons do.
void openOverLogin(test::ShellRig& rig, const QString& route)
{
    rig.open(routes::login);
    rig.open(route);
}

// The exchange succeeds in every case; only the membership reply varies. 200 brings a membership,
// any other status an empty JSON object, and 404 stands for an account without a plan.
void scriptBackend(test::ShellRig& rig, int membershipStatus)
{
    rig.device.web.on("POST", exchangePath,
                      ScriptedResponse{200, test::exchangeBody(text("token-abc"),
                                                               json::parse(R"({"id":42,"email":"me@example.com"})"))});
    rig.device.web.on("GET", membershipPath,
                      ScriptedResponse{membershipStatus, membershipStatus == 200 ? test::membershipBody() : "{}"});
}

// A missing screen_hint comes back as an empty string, which QCOMPARE takes as equal to the
// QString() the tests expect.
QString hintOf(const QUrl& authorize)
{
    return QUrlQuery(authorize).queryItemValue(text("screen_hint"));
}

} // namespace

class WebSignInScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void headingByPhase_data()
    {
        QTest::addColumn<WebSignInPhase>("phase");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("heading");
        QTest::newRow("starting") << P::startingBrowser << false << text("Opening your browser…");
        QTest::newRow("waiting") << P::waitingForBrowser << false << text("Waiting for browser sign-in…");
        QTest::newRow("exchanging") << P::exchangingCode << false << text("Completing sign-in…");
        QTest::newRow("fetching") << P::fetchingMembership << false << text("Loading your VPN profile…");
        QTest::newRow("idle") << P::idle << false << text("Working…");
        QTest::newRow("signed in") << P::success << true << text("Signed in. Loading your VPN profile…");
        // Having no plan is not an error here: the heading is the same as after success while the
        // screen moves on.
        QTest::newRow("signed in, no plan") << P::noPlan << true << text("Signed in. Loading your VPN profile…");
    }

    void headingByPhase()
    {
        QFETCH(WebSignInPhase, phase);
        QFETCH(bool, signedIn);
        QFETCH(QString, heading);
        QCOMPARE(LoadingBody::headingFor(phase, signedIn), heading);
    }

    void errorWithoutAMessage()
    {
        QCOMPARE(ErrorBody::messageFor(WebSignInState{P::error, std::nullopt, std::nullopt}),
                 text("Something went wrong. Please try again."));
        QCOMPARE(ErrorBody::messageFor(WebSignInState{P::error, text("Sign-in timed out."), std::nullopt}),
                 text("Sign-in timed out."));
    }

    void successShowsEachStepThenGoesHome()
    {
        test::ShellRig rig;
        scriptBackend(rig, 200);
        rig.open(routes::login);
        // Listening from before the screen's first frame, when its run starts.
        rig.navigator->push(routes::webLogin);
        WebSignInScreen* screen = signInScreen(rig);
        QStringList seen;
        // Every state change adds an entry, even if the text stayed the same, so the list compared
        // below also proves that there were exactly five changes, in this order.
        screen->controller().addListener(
            [&seen, screen](const WebSignInState&, const WebSignInState&) { seen << heading(screen); });

        // Home is the only entry left: neither the login screen nor this one remains to go back
        // to.
        QTRY_COMPARE(rig.history(), QStringList{routes::home});
        QCOMPARE(seen, (QStringList{text("Opening your browser…"), text("Waiting for browser sign-in…"),
                                    text("Completing sign-in…"), text("Loading your VPN profile…"),
                                    text("Signed in. Loading your VPN profile…")}));
        const MembershipState membership = rig.container.read(membershipStateProvider)->state();
        QVERIFY(membership.isActive);
        QCOMPARE(membership.productName, std::optional(text("Quindle Annual")));
        QCOMPARE(hintOf(rig.browser->opened.first()), QString());
        // Nothing watches the controller any more: it is gone, and its loopback server with it.
        QTRY_VERIFY(!rig.container.hasInstance(webSignInProvider));
    }

    // The note about the browser tab breaks its lines at the body's width, not short of it.
    void explanationTakesTheBodysWidth()
    {
        test::ShellRig rig;
        openOverLogin(rig, routes::webLogin);
        QLabel* explanation = nullptr;
        // The lookup sits inside the condition so that each retry searches again, until the label
        // exists and is visible.
        QTRY_VERIFY((explanation = rig.find<QLabel>("signInExplanation")) && explanation->isVisible());
        QCOMPARE(explanation->width(), signInScreen(rig)->currentBody()->width());
        // The comparison above would also hold if label and body had shrunk together; the fixed
        // number rules that out.
        QCOMPARE(explanation->width(), 440);
    }

    void noPlanGoesHomeOnceTheStoredMembershipIsRead()
    {
        test::ShellRig rig;
        scriptBackend(rig, 404);
        // What an earlier sign-in left in the store; refresh() reads it back.
        test::await(
            PreferencesManager().saveMembershipMetadata(text("2001-01-01T00:00:00Z"), text("Old plan"), std::nullopt));
        auto membership = rig.container.read(membershipStateProvider);
        // Puts a different membership in memory first, so that "Old plan" on arrival shows that
        // the store was read again.
        membership->applyMembership(Membership::fromJson(test::membershipData()));
        std::optional<MembershipState> atHome;
        // Takes the state at the very moment the route turns to home. Looking only after the wait
        // would also pass if the stored membership were read after arrival.
        connect(rig.navigator.get(), &Navigator::routeChanged, this, [&](const QString& route) {
            if (route == routes::home)
                atHome = membership->state();
        });

        openOverLogin(rig, routes::webLogin);
        QTRY_COMPARE(rig.history(), QStringList{routes::home});
        QVERIFY(atHome);
        QVERIFY(!atHome->isActive);
        QCOMPARE(atHome->productName, std::optional(text("Old plan")));
    }

    void tryAgainKeepsTheScreenHint_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("hint");
        QTest::newRow("sign in") << routes::webLogin << QString();
        QTest::newRow("create account") << routes::registration << text("register");
    }

    void tryAgainKeepsTheScreenHint()
    {
        QFETCH(QString, route);
        QFETCH(QString, hint);
        test::ShellRig rig;
        rig.browser->behaviour = BrowserPlayer::Behaviour::Refuse;
        openOverLogin(rig, route);
        WebSignInScreen* screen = signInScreen(rig);
        // Having no hint is an empty optional on the screen but an empty string in the data rows;
        // value_or() brings the two together.
        QCOMPARE(screen->screenHint().value_or(QString()), hint);
        QTRY_COMPARE(screen->controller().state().phase, P::error);
        QVERIFY(qobject_cast<ErrorBody*>(screen->currentBody()));
        QCOMPARE(heading(screen), text("Sign-in failed"));
        QCOMPARE(test::plainText(screen->currentBody()->findChild<QLabel*>(text("signInError"))),
                 text("Could not open the system browser. Please try again."));

        QTest::mouseClick(screen->currentBody()->findChild<QPushButton*>(text("tryAgainButton")), Qt::LeftButton);
        // A refused attempt is recorded in `opened` too, so the second entry shows that the click
        // started a new run.
        QTRY_COMPARE(rig.browser->opened.size(), 2);
        QCOMPARE(hintOf(rig.browser->opened.at(0)), hint);
        QCOMPARE(hintOf(rig.browser->opened.at(1)), hint);
        // The browser still refuses, so the retry has to end in the error phase again.
        QTRY_COMPARE(screen->controller().state().phase, P::error);
    }

    void errorBodyWaysOn_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("history");
        // The e-mail code screen goes on top of this one, while the other two ways drop this
        // screen and uncover the login below it.
        QTest::newRow("email code") << text("emailCodeButton")
                                    << QStringList{routes::login, routes::webLogin, routes::backupLogin};
        QTest::newRow("back to sign-in") << text("backToSignInButton") << QStringList{routes::login};
        QTest::newRow("back arrow") << text("backButton") << QStringList{routes::login};
    }

    void errorBodyWaysOn()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, history);
        test::ShellRig rig;
        rig.browser->behaviour = BrowserPlayer::Behaviour::Refuse;
        openOverLogin(rig, routes::webLogin);
        QTRY_COMPARE(signInScreen(rig)->controller().state().phase, P::error);
        // Searched from the whole screen and as QAbstractButton, so one line finds the body's
        // buttons and the back arrow alike.
        QTest::mouseClick(rig.screen()->findChild<QAbstractButton*>(button), Qt::LeftButton);
        QTRY_COMPARE(rig.history(), history);
    }

    void leavingWhileWaitingAbandonsTheRun_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("cancel") << text("cancelButton");
        QTest::newRow("back arrow during a busy phase") << text("backButton");
    }

    void leavingWhileWaitingAbandonsTheRun()
    {
        QFETCH(QString, button);
        test::ShellRig rig;
        // The backend would let the sign-in succeed, so the missing exchange at the end is due to
        // leaving alone.
        scriptBackend(rig, 200);
        // Holds the browser's return back long enough for the click to land in the waiting phase.
        rig.browser->delay = 300ms;
        openOverLogin(rig, routes::webLogin);
        WebSignInScreen* screen = signInScreen(rig);
        QTRY_COMPARE(screen->controller().state().phase, P::waitingForBrowser);
        QCOMPARE(test::plainText(screen->currentBody()->findChild<QLabel*>(text("signInNote"))),
                 text("Having trouble? Cancel and sign in with an email code instead."));

        QTest::mouseClick(screen->findChild<QAbstractButton*>(button), Qt::LeftButton);
        // The screen has left the history by now, so the checks from here on go through the rig
        // and not through `screen`.
        QTRY_COMPARE(rig.history(), QStringList{routes::login});
        QTRY_VERIFY(!rig.container.hasInstance(webSignInProvider));
        // The browser comes back too late: the loopback server is closed and nothing is exchanged.
        QTRY_COMPARE(rig.browser->pages.size(), 1);
        // Waiting for this entry first matters: before the browser is back, there could be no
        // exchange request yet and the next check would prove nothing. An empty entry means that
        // the browser got no page.
        QVERIFY(!rig.browser->pages.first().has_value());
        QVERIFY(rig.device.web.requestsTo(exchangePath).isEmpty());
        QCOMPARE(rig.device.secret("sanctum_access_token"), std::nullopt);
    }
};

QTEST_MAIN(WebSignInScreenTest)
#include "tst_websigninscreen.moc"
