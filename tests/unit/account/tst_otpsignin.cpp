/*
 * Takes the e-mail code sign-in through its two steps, requesting a code and verifying it, against
 * a scripted service. The fixture holds the service's answers, a record of the requests it
 * received and the secret store; an answer has to be registered with on() before the flow sends
 * the request it belongs to. Results are checked in the flow's own state (step, error, busy,
 * cooldown), in the request bodies, and in what was stored. The fixture is declared before the
 * flow in these cases, so it outlives the flow that talks to it.
 */
#include "AccountFixture.h"
#include "TestSupport.h"
#include "account/OtpSignIn.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"

#include <QSignalSpy>
#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;
using test::ScriptedResponse;
using test::text;

namespace {

// Used both to script an answer and to look up the requests that arrived, so the two cannot drift
// apart.
const QString startPath = text("/otp/start");
const QString verifyPath = text("/otp/verify");

OtpTimings quick()
{
    OtpTimings timings;
    // One tick takes one second off the displayed cooldown, so the full 60 seconds pass in about
    // 300 ms.
    timings.tick = 5ms;
    // Has to stay below the 2 s delay of the "too slow" row, which counts on running into this
    // limit.
    timings.requests.requestLimit = 1s;
    return timings;
}

// A flow that has already sent a code to `email`, cooldown over.
void reachCodeStep(OtpSignIn& flow, test::AccountFixture& device, const QString& email = text("typed@example.com"))
{
    device.api.on("POST", startPath, ScriptedResponse{200, "{}"});
    // Returns as soon as the code is sent, with the countdown just started. Verifying does not
    // have to wait for it to end.
    test::await(flow.sendCode(email));
    QCOMPARE(flow.step(), OtpStep::code);
}

} // namespace

class OtpSignInTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void invalidAddressIsRefusedWithoutARequest_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << text("");
        QTest::newRow("blanks") << text("   ");
        QTest::newRow("no at sign") << text("someone.example.com");
    }

    // No answer is scripted, because the address must be turned down before anything is sent. The
    // future still completes normally; the refusal shows only in error().
    void invalidAddressIsRefusedWithoutARequest()
    {
        QFETCH(QString, address);
        test::AccountFixture device;
        OtpSignIn flow(quick());
        test::await(flow.sendCode(address));
        QCOMPARE(flow.error(), std::optional(text("Enter a valid email address.")));
        QCOMPARE(flow.step(), OtpStep::email);
        QVERIFY(!flow.busy());
        QVERIFY(device.api.requests().isEmpty());
    }

    void sendCodeOutcomes_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("error");
        QTest::newRow("sent") << ScriptedResponse{200, "{}"} << int(OtpStep::code) << QString();
        QTest::newRow("rate limited") << ScriptedResponse{429, "{}"} << int(OtpStep::email)
                                      << text("Too many requests. Please wait a minute and try again.");
        // Shared by two rows: a 500 and an answer that never came in time look the same to the
        // user.
        const QString unreachable = text("Couldn't reach the backup server. Check your connection and try again.");
        QTest::newRow("server error") << ScriptedResponse{500, ""} << int(OtpStep::email) << unreachable;
        // The status would mean success, but it arrives after 2 s against a limit of 1 s, so the
        // flow has given up by then.
        QTest::newRow("too slow") << ScriptedResponse{.status = 200, .delay = 2s} << int(OtpStep::email) << unreachable;
    }

    void sendCodeOutcomes()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(int, step);
        QFETCH(QString, error);
        test::AccountFixture device;
        device.api.on("POST", startPath, answer);
        OtpSignIn flow(quick());
        QSignalSpy changes(&flow, &OtpSignIn::changed);

        // The blanks and the tab around the address must be gone from both email() and the request
        // body below.
        auto sending = flow.sendCode(text("  me@example.com \t"));
        // Busy is set during the call itself, before the future is awaited, so a form can lock its
        // button at once.
        QVERIFY(flow.busy());
        test::await(std::move(sending));

        QCOMPARE(int(flow.step()), step);
        QCOMPARE(flow.error().value_or(QString()), error);
        QVERIFY(!flow.busy());
        QCOMPARE(flow.email(), text("me@example.com"));
        // At least one change for becoming busy and one for the result.
        QVERIFY(changes.size() >= 2);
        // Compared byte for byte, so the order of the keys matters as well as their values.
        QCOMPARE(device.api.requestsTo(startPath).first().body,
                 QByteArrayLiteral(R"({"email":"me@example.com","client":"desktop"})"));
        // Only a code that was really sent starts the cooldown. After a failure, even a 429, the
        // flow does not hold the user back itself.
        QCOMPARE(flow.cooldownSeconds(), step == int(OtpStep::code) ? 60 : 0);
    }

    void cooldownCountsDownToZeroAndRestartsOnResend()
    {
        test::AccountFixture device;
        OtpTimings timings = quick();
        // At 2 ms a tick the countdown takes about 120 ms, well within the time QTRY_COMPARE
        // allows by default.
        timings.tick = 2ms;
        OtpSignIn flow(timings);
        QList<int> counts;
        connect(&flow, &OtpSignIn::changed, this, [&] { counts.append(flow.cooldownSeconds()); });
        reachCodeStep(flow, device);
        QCOMPARE(flow.cooldownSeconds(), 60);

        QTRY_COMPARE(flow.cooldownSeconds(), 0);
        // Room for about ten more ticks, in which a timer still running would push the count below
        // zero.
        QTest::qWait(20);
        QCOMPARE(flow.cooldownSeconds(), 0); // the timer stopped itself at zero
        // Changes from before the code was sent recorded 0, so the list is cut at the first 60.
        // From there it must read 60, 59 and so on down to 0, which is 61 entries: one change per
        // second, with no repeats or gaps.
        const QList<int> tail = counts.mid(counts.indexOf(60));
        QCOMPARE(tail.size(), 61);
        for (int i = 0; i < tail.size(); ++i)
            QCOMPARE(tail[i], 60 - i);

        // At zero the flow accepts another send, and the count starts from the top.
        test::await(flow.sendCode(text("typed@example.com")));
        QCOMPARE(flow.cooldownSeconds(), 60);
        QTRY_COMPARE(flow.cooldownSeconds(), 0);
    }

    void verifyOutcomes_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("withMembership");
        // The address in the answer differs from the typed one on purpose, so the test can tell
        // which of the two is stored.
        const QByteArray active = R"({"access_token":"otp-tok","user":{"id":9,"email":"real@example.com"},"data":)" +
                                  json::dump(test::membershipData()) + "}";
        QTest::newRow("active") << ScriptedResponse{200, active} << true << QString() << true;
        // A token is enough to be signed in; without plan data no VPN password is stored.
        QTest::newRow("token without plan")
            << ScriptedResponse{200, R"({"access_token":"otp-tok"})"} << true << QString() << false;
        QTest::newRow("no plan, no token")
            << ScriptedResponse{404, {}} << false << text("Signed in, but this account has no active plan.") << false;
        const QString badCode = text("That code is invalid or expired. Request a new one.");
        QTest::newRow("401") << ScriptedResponse{401, {}} << false << badCode << false;
        QTest::newRow("422") << ScriptedResponse{422, {}} << false << badCode << false;
        // Worded with the web origin's host, known only once the fixture runs.
        QTest::newRow("403") << ScriptedResponse{403, {}} << false << text("{two-factor}") << false;
        QTest::newRow("429") << ScriptedResponse{429, {}} << false
                             << text("Too many attempts. Please wait a minute and try again.") << false;
        QTest::newRow("500") << ScriptedResponse{500, {}} << false
                             << text("Couldn't reach the backup server. Please try again.") << false;
        // The token is usable but the data is a string where an object belongs. The answer is
        // refused as a whole, so the token is not stored either.
        QTest::newRow("malformed") << ScriptedResponse{200, R"({"access_token":"t","data":"gold"})"} << false
                                   << text("Couldn't reach the backup server. Please try again.") << false;
    }

    void verifyOutcomes()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(bool, signedIn);
        QFETCH(QString, error);
        QFETCH(bool, withMembership);
        test::AccountFixture device;
        OtpSignIn flow(quick());
        reachCodeStep(flow, device);
        device.api.on("POST", verifyPath, answer);

        // The blanks around the code are trimmed, as the request body below shows.
        QCOMPARE(test::await(flow.verifyCode(text(" 123456 "))), signedIn);
        // The mark is replaced here and not in the table, because the message depends on the web
        // origin that the fixture has set by now.
        if (error == text("{two-factor}"))
            error = twoFactorMessage();
        QCOMPARE(flow.error().value_or(QString()), error);
        QCOMPARE(flow.busy(), signedIn); // a signed-in form stays busy until the screen is replaced
        // A failed verify leaves the user on the code step, where another code can be entered.
        QCOMPARE(flow.step(), OtpStep::code);
        QCOMPARE(device.api.requestsTo(verifyPath).first().body,
                 QByteArrayLiteral(R"({"email":"typed@example.com","code":"123456","client":"desktop"})"));

        // The token is stored exactly when the user is signed in, the VPN password only when the
        // answer also brought a membership.
        QCOMPARE(device.secret("sanctum_access_token").has_value(), signedIn);
        QCOMPARE(device.secret("vpn_password_secure").has_value(), withMembership);
        // A successful verify moves later account calls to the API origin that accepted the code.
        // After a failure the web origin stays in use.
        QCOMPARE(DeviceAuthApi::activeBaseUrl(), signedIn ? device.api.origin() : device.web.origin());
        if (signedIn) {
            // The address in the service's answer wins; the typed one is stored only when the
            // answer names none.
            const QString expectedEmail = withMembership ? text("real@example.com") : text("typed@example.com");
            QCOMPARE(test::await(PreferencesManager().getUserEmail()), std::optional(expectedEmail));
        }
    }

    // A code of blanks counts as empty after trimming and never reaches the service.
    void emptyCodeIsRefusedWithoutARequest()
    {
        test::AccountFixture device;
        OtpSignIn flow(quick());
        reachCodeStep(flow, device);
        QCOMPARE(test::await(flow.verifyCode(text("   "))), false);
        QCOMPARE(flow.error(), std::optional(text("Enter the code from your email.")));
        QVERIFY(device.api.requestsTo(verifyPath).isEmpty());
    }

    void twoFactorMessageNamesTheWebHost()
    {
        DeploymentOverride site({text("https://www.quindle.example"), text("https://api.quindle.example"), {}, {}});
        QCOMPARE(twoFactorMessage(),
                 text("This account uses two-factor sign-in, which the backup code can't use. Go back and use the "
                      "standard \"Sign in\" (it needs www.quindle.example to be reachable)."));
    }

    // The service spends the code on the first verify: a session the keyring would not take is kept,
    // said in plain words, and stored by the next verify without sending the code again.
    void sessionThatCannotBeStoredIsKeptForTheNextTry()
    {
        test::AccountFixture device;
        OtpSignIn flow(quick());
        reachCodeStep(flow, device);
        device.api.on("POST", verifyPath, ScriptedResponse{200, R"({"access_token":"otp-tok"})"});
        // The keyring's raw wording, which must not reach the user: the error expected below is a
        // different, plain sentence.
        device.secrets->writeFailure =
            text("Object does not exist at path \"/org/freedesktop/secrets/collection/login\"");
        QCOMPARE(test::await(flow.verifyCode(text("123456"))), false);
        QVERIFY(!flow.busy());
        QCOMPARE(flow.error(), std::optional(text("Your system keyring is locked or not set up. Unlock it (or create "
                                                  "it when your system asks) and try again.")));
        QVERIFY(!device.secret("sanctum_access_token"));

        device.secrets->writeFailure.reset();
        // From now on the service would refuse the code, so the success below can only come from
        // the session kept in the flow. The request count of 1 confirms that nothing was sent
        // again.
        device.api.on("POST", verifyPath, ScriptedResponse{422, "{}"});
        QCOMPARE(test::await(flow.verifyCode(text("123456"))), true);
        QCOMPARE(device.api.requestsTo(verifyPath).size(), 1);
        QCOMPARE(device.secret("sanctum_access_token"), std::optional(text("otp-tok")));
    }

    void lateAnswersChangeNothingAfterDisposal()
    {
        test::AccountFixture device;
        OtpSignIn flow(quick());
        reachCodeStep(flow, device);
        // The delay keeps the request under way while the flow is disposed.
        device.api.on("POST", verifyPath,
                      ScriptedResponse{.status = 200, .body = R"({"access_token":"otp-tok"})", .delay = 100ms});
        auto verifying = flow.verifyCode(text("123456"));
        // Created after verifyCode(), so the change to busy is not counted and the expected number
        // is zero.
        QSignalSpy changes(&flow, &OtpSignIn::changed);
        const int cooldown = flow.cooldownSeconds();
        flow.dispose();

        // The pending call still completes, with false, so code waiting for it is not left
        // hanging.
        QCOMPARE(test::await(std::move(verifying)), false);
        // A disposed flow changes nothing, however its request ends.
        QTest::qWait(30);
        // The pause spans about six ticks. The countdown was still running at disposal, so an
        // equal cooldown shows that its timer has stopped too.
        QCOMPARE(changes.size(), 0);
        QCOMPARE(flow.cooldownSeconds(), cooldown);
        QVERIFY(!device.secret("sanctum_access_token"));
        // Sending from a disposed flow completes without a signal, even though the address is
        // valid.
        test::await(flow.sendCode(text("other@example.com")));
        QCOMPARE(changes.size(), 0);
    }
};

QTEST_GUILESS_MAIN(OtpSignInTest)
#include "tst_otpsignin.moc"
