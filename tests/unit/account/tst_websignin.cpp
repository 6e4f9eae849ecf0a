/*
 * Plays the whole browser sign-in inside one process: the controller gets a loopback server, a
 * scripted browser opens the authorize address and follows the redirect back, the code is
 * exchanged for a token at the fake web server, and the token fetches the membership. SignInRig
 * wires these parts together and records the phases in the order they are emitted, so cases can
 * check the path of a run as well as its end. Answers and browser behaviour have to be set before
 * the run that needs them. Cases that stop a run midway keep its task and await it afterwards, so
 * that it has ended before the objects it uses are destroyed.
 */
#include "AccountFixture.h"
#include "BrowserPlayer.h"
#include "TestSupport.h"
#include "account/LoopbackTransport.h"
#include "account/Pkce.h"
#include "account/WebSession.h"
#include "account/WebSignInController.h"
#include "core/Diagnostics.h"
#include "core/ProviderContainer.h"

#include <QTest>
#include <QUrlQuery>

using namespace quindle;
using namespace std::chrono_literals;
using test::BrowserPlayer;
using test::ScriptedResponse;
using test::text;

// Makes the phase type known to QVariant. The macro has to stand at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(quindle::WebSignInPhase)

namespace {

const QString exchangePath = text("/api/auth/device/exchange");
const QString membershipPath = text("/api/me/membership");

// Decodes percent-encoding, so values compare with plain text. A missing parameter also gives an
// empty string, so absence has to be checked with hasQueryItem().
QString queryValue(const QUrl& url, const char* name)
{
    return QUrlQuery(url).queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}

// One device, one browser and one controller wired to the fake web origin.
struct SignInRig {
    // Members are destroyed in reverse order, so the stores and fake servers declared here outlive
    // the controller and the transport that use them.
    test::AccountFixture device;
    std::shared_ptr<BrowserPlayer> browser = std::make_shared<BrowserPlayer>();
    std::shared_ptr<LoopbackTransport> transport;
    std::unique_ptr<WebSignInController> controller;
    QList<WebSignInPhase> phases;

    // The wait is how long a run gives the browser to come back. Ten seconds is ample for a
    // scripted browser; the timeout case passes 100 ms instead.
    explicit SignInRig(std::chrono::milliseconds browserWait = 10s)
    {
        LoopbackTimings timings;
        timings.callbackWait = browserWait;
        timings.closeGrace = 50ms;
        transport = std::make_shared<LoopbackTransport>(browser, timings);
        // One second is the limit that the "exchange too slow" row exceeds with its 3 s delay; the
        // 200 ms delay in the cancel case stays below it.
        controller = std::make_unique<WebSignInController>(transport, DeviceAuthTimings{1s});
        // Keeps the phases in order, including those already replaced by the time a run is over,
        // which state() can no longer show.
        controller->addListener(
            [this](const WebSignInState&, const WebSignInState& next) { phases.append(next.phase); });
        // The defaults lead to a successful sign-in. A case that wants another ending calls on()
        // again for the same path, which replaces the answer.
        device.web.on("POST", exchangePath,
                      ScriptedResponse{200, test::exchangeBody(text("token-abc"),
                                                               json::parse(R"({"id":42,"email":"me@example.com"})"))});
        device.web.on("GET", membershipPath, ScriptedResponse{200, test::membershipBody()});
    }

    // Returns once the run is over, whether it succeeded or failed. Cases that act in the middle
    // of a run call controller->start() themselves.
    void run(std::optional<QString> hint = std::nullopt) { test::await(controller->start(hint)); }
    const WebSignInState& state() const { return controller->state(); }
};

using P = WebSignInPhase;

const QString keyringMessage =
    text("Your system keyring is locked or not set up. Unlock it (or create it when your system asks) and try again.");

} // namespace

class WebSignInTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fullSignInReachesSuccess()
    {
        SignInRig rig;
        // Planted so that its absence at the end shows that a completed sign-in lifts the marker.
        rig.device.setSecret("force_reauth_next_signin", text("true"));
        rig.run();

        QCOMPARE(rig.phases, (QList<P>{P::startingBrowser, P::waitingForBrowser, P::exchangingCode,
                                       P::fetchingMembership, P::success}));
        QCOMPARE(rig.state().membership->username, text("vpnuser"));
        QCOMPARE(rig.state().errorMessage, std::nullopt);

        // The exchange proves possession of the verifier behind the challenge the browser was given.
        const QUrl authorize = rig.browser->opened.first();
        QVERIFY(authorize.toString().startsWith(rig.device.web.origin() + text("/auth/device/authorize?")));
        const auto exchange = rig.device.web.requestsTo(exchangePath);
        QCOMPARE(exchange.size(), 1);
        const json::Value body = json::parse(exchange.first().body);
        QCOMPARE(json::requireText(body, "code"), text("the-code"));
        QCOMPARE(deriveCodeChallenge(json::requireText(body, "code_verifier")),
                 queryValue(authorize, "code_challenge"));
        QCOMPARE(rig.device.web.requestsTo(membershipPath).first().header("Authorization"),
                 QByteArrayLiteral("Bearer token-abc"));

        QCOMPARE(rig.device.secret("sanctum_access_token"), std::optional(text("token-abc")));
        QCOMPARE(rig.device.secret("laravel_user_id"), std::optional(text("42")));
        QCOMPARE(rig.device.secret("vpn_password_secure"), std::optional(text("vpn-secret")));
        QCOMPARE(rig.device.secret("force_reauth_next_signin"), std::nullopt);
        // The run ended, so its loopback server is gone; the browser had its page.
        QVERIFY(!rig.transport->server());
        // The page can reach the browser after run() has returned, so this waits for it instead of
        // comparing once.
        QTRY_COMPARE(rig.browser->pages.size(), 1);
        QCOMPARE(rig.browser->pages.first()->body, _renderHtml(true));
    }

    void runEndings_data()
    {
        QTest::addColumn<QString>("callbackQuery");
        QTest::addColumn<ScriptedResponse>("exchangeAnswer");
        QTest::addColumn<ScriptedResponse>("membershipAnswer");
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("exchanged");
        QTest::addColumn<bool>("tokenStored");
        // The browser puts the state from the authorize address in place of {state}. A row that
        // writes its own value, such as "forged", therefore arrives with a state that does not
        // match.
        const QString normal = text("code=the-code&state={state}");
        const ScriptedResponse exchangeOk{200, test::exchangeBody(text("token-abc"), json::parse(R"({"id":42})"))};
        const ScriptedResponse member{200, test::membershipBody()};
        // A missing plan is an ending of its own and not an error: there is no message, and the
        // token stays stored.
        QTest::newRow("no plan") << normal << exchangeOk << ScriptedResponse{404, {}} << int(P::noPlan) << QString()
                                 << true << true;
        const QString mismatch = text("Sign-in was rejected (state mismatch). Please try again.");
        QTest::newRow("state mismatch") << text("code=the-code&state=forged") << exchangeOk << member << int(P::error)
                                        << mismatch << false << false;
        // An empty state must not pass as a match. The run ends as a mismatch, and the empty code
        // is never sent to the exchange.
        QTest::newRow("empty code and state")
            << text("code=&state=") << exchangeOk << member << int(P::error) << mismatch << false << false;
        // The state is the right one here, so it is the refusal that gets reported and not a
        // mismatch.
        QTest::newRow("authorization refused")
            << text("error=access_denied&state={state}") << exchangeOk << member << int(P::error)
            << text("Authorization failed: access_denied") << false << false;
        QTest::newRow("exchange 400") << normal << ScriptedResponse{400, "{}"} << member << int(P::error)
                                      << text("Authorization code is invalid or expired. Please try again.") << true
                                      << false;
        QTest::newRow("exchange not JSON") << normal << ScriptedResponse{200, "<html>"} << member << int(P::error)
                                           << text("Received an unexpected response from the server.") << true << false;
        // The request did reach the server, so exchanged is true although the run gave up waiting.
        // The message is the same one as for a browser that never returns.
        QTest::newRow("exchange too slow")
            << normal << ScriptedResponse{.status = 200, .delay = 3s} << member << int(P::error)
            << text("Sign-in timed out. Did the browser tab open? Please try again.") << true << false;
        // A 401 for the new token removes it again, while the 500 and malformed rows below leave
        // it stored.
        QTest::newRow("membership 401") << normal << exchangeOk << ScriptedResponse{401, {}} << int(P::error)
                                        << text("Session expired. Please sign in again.") << true << false;
        QTest::newRow("membership 500") << normal << exchangeOk << ScriptedResponse{500, {}} << int(P::error)
                                        << text("Membership fetch failed (HTTP 500).") << true << true;
        QTest::newRow("membership malformed")
            << normal << exchangeOk << ScriptedResponse{200, R"({"data":{}})"} << int(P::error)
            << text("Received an unexpected response from the server.") << true << true;
    }

    void runEndings()
    {
        QFETCH(QString, callbackQuery);
        QFETCH(ScriptedResponse, exchangeAnswer);
        QFETCH(ScriptedResponse, membershipAnswer);
        QFETCH(int, phase);
        QFETCH(QString, message);
        QFETCH(bool, exchanged);
        QFETCH(bool, tokenStored);
        SignInRig rig;
        rig.device.setSecret("force_reauth_next_signin", text("true"));
        rig.device.web.on("POST", exchangePath, exchangeAnswer);
        rig.device.web.on("GET", membershipPath, membershipAnswer);
        rig.browser->callbackQuery = callbackQuery;
        rig.run();

        QCOMPARE(int(rig.state().phase), phase);
        QCOMPARE(rig.state().errorMessage.value_or(QString()), message);
        QCOMPARE(rig.state().membership.has_value(), false);
        QCOMPARE(!rig.device.web.requestsTo(exchangePath).isEmpty(), exchanged);
        QCOMPARE(rig.device.secret("sanctum_access_token").has_value(), tokenStored);
        QCOMPARE(rig.device.secret("vpn_password_secure"), std::nullopt);
        // The marker goes only with a token that was exchanged and kept long enough to store.
        const bool stored = rig.device.web.requestsTo(membershipPath).size() > 0;
        QCOMPARE(rig.device.secret("force_reauth_next_signin").has_value(), !stored);
        QVERIFY(!rig.transport->server());
        // Whatever the outcome, the browser gets its whole result page although the run is over.
        QTRY_COMPARE(rig.browser->pages.size(), 1);
        QVERIFY(rig.browser->pages.first().has_value());
        QCOMPARE(rig.browser->pages.first()->status, 200);
    }

    // The code is spent once exchanged: a session that the keyring would not take is kept, said in
    // plain words, and stored by the next start without a second trip through the browser.
    void grantedSessionIsKeptUntilStored()
    {
        SignInRig rig;
        // Reads still work, so the run gets as far as storing the token. The text resembles what a
        // secret service reports, and the user must be shown keyringMessage in its place.
        rig.device.secrets->writeFailure =
            text("Object does not exist at path \"/org/freedesktop/secrets/collection/login\"");
        rig.run();
        QCOMPARE(rig.state().phase, P::error);
        QCOMPARE(rig.state().errorMessage, std::optional(keyringMessage));
        QVERIFY(!rig.device.secret("sanctum_access_token"));

        rig.device.secrets->writeFailure.reset();
        // Emptied so that the list compared below holds the phases of the second run alone.
        rig.phases.clear();
        rig.run();
        // waitingForBrowser is missing because the kept session makes the browser needless.
        // exchangingCode is still emitted, although the count below shows that no second exchange
        // request was sent.
        QCOMPARE(rig.phases, (QList<P>{P::startingBrowser, P::exchangingCode, P::fetchingMembership, P::success}));
        QCOMPARE(rig.browser->opened.size(), 1);
        QCOMPARE(rig.device.web.requestsTo(exchangePath).size(), 1);
        QCOMPARE(rig.device.secret("sanctum_access_token"), std::optional(text("token-abc")));
        QCOMPARE(rig.device.secret("vpn_password_secure"), std::optional(text("vpn-secret")));

        // Stored, it is let go: the next sign-in is a new one.
        rig.run();
        QCOMPARE(rig.browser->opened.size(), 2);
        QCOMPARE(rig.device.web.requestsTo(exchangePath).size(), 2);
    }

    void browserThatCannotOpenEndsInError()
    {
        SignInRig rig;
        // With Refuse no redirect can ever arrive, so the run has to end by itself, and without
        // leaving its loopback server behind.
        rig.browser->behaviour = BrowserPlayer::Behaviour::Refuse;
        rig.run();
        QCOMPARE(rig.state().phase, P::error);
        QCOMPARE(rig.state().errorMessage, std::optional(text("Could not open the system browser. Please try again.")));
        QVERIFY(!rig.transport->server());
    }

    void browserWaitTimesOut()
    {
        // Stay opens the page but does not follow the redirect, so the shortened wait is what ends
        // the run.
        SignInRig rig(100ms);
        rig.browser->behaviour = BrowserPlayer::Behaviour::Stay;
        rig.run();
        QCOMPARE(rig.state().phase, P::error);
        QCOMPARE(rig.state().errorMessage,
                 std::optional(text("Sign-in timed out. Did the browser tab open? Please try again.")));
        QVERIFY(!rig.transport->server());
    }

    void cancelWhileWaitingMakesALaterRedirectChangeNothing()
    {
        SignInRig rig;
        rig.browser->behaviour = BrowserPlayer::Behaviour::Stay;
        // The task is kept rather than awaited, as it would not finish until the browser wait ran
        // out; it is awaited after the cancel.
        auto running = rig.controller->start();
        QTRY_COMPARE(rig.state().phase, P::waitingForBrowser);
        const QUrl redirect = rig.browser->lastRedirectUri();
        // Held here so that isClosed() can still be asked after the cancel, when the transport may
        // have let go of the server.
        const auto server = rig.transport->server();

        test::await(rig.controller->cancel());
        QCOMPARE(rig.state(), WebSignInState{});
        QVERIFY(server->isClosed());
        test::await(std::move(running));

        QUrl late = redirect;
        // Carries the state of the cancelled run, so a refusal cannot be put down to a mismatch:
        // it has to come from the address no longer being served.
        late.setQuery(text("code=late&state=") + queryValue(rig.browser->opened.first(), "state"));
        HttpRequest request;
        request.url = late;
        request.deadline = 2s;
        QVERIFY(test::failureOf(sendHttp(request)));
        // A moment later it is still refused: nothing serves the address again.
        QTest::qWait(100);
        QVERIFY(test::failureOf(sendHttp(request)));
        // idle comes last and no error phase follows it: the cancelled run ends without reporting
        // its own failure.
        QCOMPARE(rig.phases, (QList<P>{P::startingBrowser, P::waitingForBrowser, P::idle}));
        QVERIFY(rig.device.web.requests().isEmpty());
    }

    void cancelDuringTheExchangeStoresNothing()
    {
        SignInRig rig;
        rig.device.setSecret("force_reauth_next_signin", text("true"));
        rig.device.web.on("POST", exchangePath,
                          ScriptedResponse{.status = 200, .body = test::exchangeBody(), .delay = 200ms});
        auto running = rig.controller->start();
        QTRY_COMPARE(rig.state().phase, P::exchangingCode);
        test::await(rig.controller->cancel());
        test::await(std::move(running));
        QCOMPARE(rig.state().phase, P::idle);
        // Looked at after the abandoned run has ended, so a phase it emitted late would show up
        // here behind idle.
        QCOMPARE(rig.phases.last(), P::idle);
        QVERIFY(!rig.device.secret("sanctum_access_token"));
        // Nothing was stored, so the demand for a fresh login must still hold for the next run.
        QVERIFY(rig.device.secret("force_reauth_next_signin"));
        QVERIFY(rig.device.web.requestsTo(membershipPath).isEmpty());

        // A new run after the abandoned one works normally.
        rig.device.web.on("POST", exchangePath, ScriptedResponse{200, test::exchangeBody()});
        rig.run();
        QCOMPARE(rig.state().phase, P::success);
    }

    // A run cancelled while the store is still being read must not open a tab once the read is
    // done: by then a newer run holds the transport, and the tab would be answered on its server.
    void runCancelledDuringTheStoreReadOpensNoTab()
    {
        SignInRig rig;
        rig.browser->behaviour = BrowserPlayer::Behaviour::Stay;
        // Holds the first run in its store read while it is cancelled. The delay is set back to
        // zero before the second start, so the newer run overtakes the older one.
        rig.device.secrets->readDelay = 200ms;
        auto abandoned = rig.controller->start();
        test::await(rig.controller->cancel());
        rig.device.secrets->readDelay = 0ms;
        auto current = rig.controller->start();
        QTRY_COMPARE(rig.state().phase, P::waitingForBrowser);
        // Lets the old run finish its read while the newer one waits for the browser. Had it
        // carried on, opened would now count 2, or the phase would have changed.
        test::await(std::move(abandoned));
        QCOMPARE(rig.browser->opened.size(), 1);
        QCOMPARE(rig.state().phase, P::waitingForBrowser);
        test::await(rig.controller->cancel());
        test::await(std::move(current));
    }

    void startWhileBusyIsIgnored()
    {
        SignInRig rig;
        rig.browser->behaviour = BrowserPlayer::Behaviour::Stay;
        auto first = rig.controller->start();
        auto second = rig.controller->start();
        // The ignored call returns a finished task, so whoever awaits it is not held up until the
        // first run ends.
        QVERIFY(second.isReady());
        QTRY_COMPARE(rig.state().phase, P::waitingForBrowser);
        QCOMPARE(rig.browser->opened.size(), 1);
        const auto server = rig.transport->server();
        QVERIFY(server);
        test::await(rig.controller->cancel());
        test::await(std::move(first));
    }

    void freshLoginIsAskedForAfterSignOutOnly()
    {
        SignInRig rig;
        // Sign-out leaves the marker that makes the next authorize address carry prompt=login.
        test::await(WebSession().signOut());
        rig.run(text("register"));
        const QUrl first = rig.browser->opened.last();
        QCOMPARE(queryValue(first, "prompt"), text("login"));
        QCOMPARE(queryValue(first, "screen_hint"), text("register"));
        QCOMPARE(rig.state().phase, P::success);

        // The first run stored its token and so lifted the marker, which is why prompt is gone.
        // The hint belongs to one start() call and is not carried over either.
        rig.run();
        const QUrl second = rig.browser->opened.last();
        QVERIFY(!QUrlQuery(second).hasQueryItem(text("prompt")));
        QVERIFY(!QUrlQuery(second).hasQueryItem(text("screen_hint")));
        QVERIFY(queryValue(first, "state") != queryValue(second, "state"));
    }

    void logRecordsLengthsNeverSecrets()
    {
        SignInRig rig;
        rig.browser->callbackQuery = text("code=CODE-7f3a9c&state={state}");
        // No user is passed to this body, which is why the log is expected to say userId=null.
        rig.device.web.on("POST", exchangePath, ScriptedResponse{200, test::exchangeBody(text("TOKEN-d41d8cd9"))});
        QStringList log;
        // Has to be in place before the run starts, or its first lines would be missed.
        DiagnosticCapture capture([&](const QString& line) { log.append(line); });
        rig.run();
        QCOMPARE(rig.state().phase, P::success);

        // The verifier is made during the run, so the posted body is where the test can learn it.
        const QString verifier =
            json::requireText(json::parse(rig.device.web.requestsTo(exchangePath).first().body), "code_verifier");
        // The last entry is just the beginning of the VLESS id, so a line that logs a shortened id
        // is caught too.
        const QStringList secrets{text("CODE-7f3a9c"),  text("TOKEN-d41d8cd9"), verifier,
                                  text("vpn-secret"),   text("hy2-secret"),     text("trojan-secret"),
                                  text("11111111-2222")};
        for (const QString& line : std::as_const(log))
            for (const QString& secret : secrets)
                QVERIFY2(!line.contains(secret), qPrintable(line));
        const QString all = log.join(QLatin1Char('\n'));
        // "CODE-7f3a9c" has 11 characters and "TOKEN-d41d8cd9" has 14. These checks also keep the
        // loop above honest, since an empty log would pass it without any line being looked at.
        QVERIFY(all.contains(text("exchanging code (code.length=11, verifier.length=64)")));
        QVERIFY(all.contains(text("exchange OK: token.length=14 userId=null")));
        QVERIFY(all.contains(text("membership outcome=active")));
        QVERIFY(all.contains(text("phase=success emitted")));
    }

    void disposingTheSharedInstanceAbandonsTheRun()
    {
        test::AccountFixture device;
        auto browser = std::make_shared<BrowserPlayer>();
        browser->behaviour = BrowserPlayer::Behaviour::Stay;
        // The provider builds the controller itself, so the scripted browser can only be supplied
        // as the default launcher. That setting is shared by the process and is put back to
        // nullptr further down.
        setDefaultBrowserLauncher(browser);
        ProviderContainer container;

        auto screen = container.watch(webSignInProvider);
        // A QPointer does not keep the controller alive and turns null when it is destroyed, which
        // is what the test waits for below.
        QPointer<WebSignInController> controller = screen.get();
        auto running = screen->start();
        QTRY_COMPARE(screen->state().phase, P::waitingForBrowser);
        QCOMPARE(container.watcherCount(webSignInProvider), 1);

        // This was the sole watcher. The container must forget the instance at once, while the
        // object itself may be deleted a little later, hence the retrying check on the pointer.
        screen.reset(); // the screen goes away
        QVERIFY(!container.hasInstance(webSignInProvider));
        QTRY_VERIFY(!controller);
        // The task must still come to an end although its controller no longer exists; otherwise
        // this await would hang.
        test::await(std::move(running));

        // A redirect arriving now gets no answer and starts nothing.
        HttpRequest late;
        late.url = browser->lastRedirectUri();
        // Uses the state of the abandoned run, so the failure shows that nothing listens any more
        // and not that the state was wrong.
        late.url.setQuery(text("code=c&state=") + queryValue(browser->opened.first(), "state"));
        late.deadline = 2s;
        QVERIFY(test::failureOf(sendHttp(late)));
        QVERIFY(device.web.requests().isEmpty());
        setDefaultBrowserLauncher(nullptr);

        // The next screen gets a fresh controller, idle.
        auto next = container.watch(webSignInProvider);
        QCOMPARE(next->state(), WebSignInState{});
    }
};

QTEST_GUILESS_MAIN(WebSignInTest)
#include "tst_websignin.moc"
