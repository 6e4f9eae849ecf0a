/*
 * Starts a DemoService for each test, points the client's code at its addresses and checks both
 * sides of the exchange: what the client classes make of the replies, and the raw status, body and
 * redirect of requests a browser would send. Sign-in runs from openPage, which yields a request
 * id, through answer, whose redirect carries a code, to exchangeCode, whose token then opens the
 * membership. The state passed to openPage must be repeated in answer, and the verifier behind the
 * challenge must be given to the exchange. E-mail codes take another way: they are read from the
 * service's notices, collected in _notices.
 */
#include "TestSupport.h"
#include "account/DeviceAuthApi.h"
#include "app/DeploymentSettings.h"
#include "catalogue/PublicIpProvider.h"
#include "catalogue/TransportTokens.h"
#include "catalogue/WindowsServerBuilder.h"
#include "core/Clock.h"
#include "core/Http.h"
#include "demo/DemoService.h"
#include "finder/ProtocolFinder.h"

#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

using namespace quindle;
using namespace quindle::demo;
using test::await;

namespace {

// Nothing has to listen at this address: the tests read the code from the redirect's Location
// header and do not follow it.
const QString redirectUri = QStringLiteral("http://127.0.0.1:9/callback");
// PKCE allows verifiers of 43 to 128 characters, so 64 is well formed.
const QString verifier = QString(64, u'v');
// As well formed as the first one, so when it is refused the cause is the mismatch and not its
// shape.
const QString otherVerifier = QString(64, u'w');
// One text for all refused exchanges, so the person signing in is not told which check failed.
const QString invalidCodeMessage = QStringLiteral("Authorization code is invalid or expired. Please try again.");

QByteArray formBody(const QList<QPair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields)
        body += (body.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    return body;
}

struct Page {
    int status = 0;
    QByteArray body;
    QUrl location;

    // Gives an empty string when the reply had no Location or the parameter is missing, which the
    // tests use to show that no code was handed out.
    QString redirectParameter(const char* name) const
    {
        return QUrlQuery(location).queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    }
};

// Returns the reply as it came, a 303 included, so a test can look at the redirect itself. Without
// a form no Content-Type is sent.
Page fetch(const QByteArray& method, const QUrl& url, const QByteArray& form = {})
{
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.body = form;
    if (!form.isEmpty())
        request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")}};
    const HttpResponse response = await(sendHttp(std::move(request)));
    return {response.status, response.body, QUrl(QString::fromUtf8(response.header("Location")))};
}

// Ways to spoil an otherwise valid exchange; the test's switch turns each into a changed code,
// verifier, clock or order of calls.
enum class ExchangeCase { unknownCode, wrongVerifier, reusedCode, expiredCode, malformedVerifier };

} // namespace

Q_DECLARE_METATYPE(ExchangeCase)
Q_DECLARE_METATYPE(quindle::MembershipOutcome)

// The demo service played against the client's own account, list, lookup and probe code, and a
// browser's requests sent by hand: what it accepts, and that it refuses what a real service would.
class DemoServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A new service for each data row means that accounts deleted, codes spent and limits reached
    // in one row do not affect the next. It listens before its origins are read, since these must
    // name the port in use.
    void init()
    {
        _service = std::make_unique<DemoService>();
        QVERIFY(_service->listen({}));
        // Two short texts are enough here because no openvpn is started; the tests only look at
        // whether a configuration arrives and which protocol it names.
        _service->setOpenvpn(
            OpenvpnOffer{QStringLiteral("client\nproto udp\n"), QStringLiteral("client\nproto tcp-client\n"), 1194},
            QStringLiteral("test"));
        _deployment.reset();
        _deployment.emplace(DeploymentSettings{_service->webOrigin(), _service->apiOrigin(), _service->publicIpUrl(),
                                               _service->probeUrl()});
        // This base address is shared by all DeviceAuthApi objects, including the temporary ones
        // made in the helpers, so it is set again for each new service.
        DeviceAuthApi::activeBaseUrl() = _service->webOrigin();
        _notices.clear();
        connect(_service.get(), &DemoService::notice, this, [this](const QString& line) { _notices.append(line); });
    }

    // The override holds addresses of the service, so it is dropped first.
    void cleanup()
    {
        _deployment.reset();
        _service.reset();
    }

    void browserSignInGivesTheAccountsMembership_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<MembershipOutcome>("outcome");
        QTest::newRow("account with a plan") << demoAccountEmail << MembershipOutcome::active;
        QTest::newRow("account without a plan") << noPlanAccountEmail << MembershipOutcome::noPlan;
    }

    void browserSignInGivesTheAccountsMembership()
    {
        QFETCH(QString, email);
        QFETCH(MembershipOutcome, outcome);
        // The inner call opens the page and returns its request id, the outer one submits the
        // form. Both must use "s-1", or the approval is refused.
        const Page approved = answer(openPage(challengeOf(verifier), QStringLiteral("s-1")), QStringLiteral("s-1"),
                                     QStringLiteral("approve"), email);
        QCOMPARE(approved.status, 303);
        // The query carries the code and the state, so it is cut off before the address is
        // compared.
        QCOMPARE(approved.location.adjusted(QUrl::RemoveQuery), QUrl(redirectUri));
        QCOMPARE(approved.redirectParameter("state"), QStringLiteral("s-1"));

        DeviceAuthApi api;
        const ExchangeResult exchanged = await(api.exchangeCode(approved.redirectParameter("code"), verifier));
        QCOMPARE(exchanged.email.value_or(QString()), email);
        QVERIFY(exchanged.id);
        const MembershipResult membership = await(api.fetchMembership(exchanged.accessToken));
        QCOMPARE(membership.outcome, outcome);
        // The data is read only for an active membership; the row without a plan ends with the
        // outcome.
        if (outcome == MembershipOutcome::active) {
            const DemoVpnCredentials& vpn = demoVpnCredentials();
            QCOMPARE(membership.data->username, vpn.username);
            QCOMPARE(membership.data->password, vpn.password);
            QCOMPARE(membership.data->hysteriaPassword.value_or(QString()), vpn.hysteriaPassword);
            QCOMPARE(membership.data->vlessUuid.value_or(QString()), vpn.vlessUuid);
            QCOMPARE(membership.data->name.value_or(QString()), QStringLiteral("Premium"));
            QVERIFY(QDateTime::fromString(membership.data->expiresAt, Qt::ISODate) > localNow());
        }
        QVERIFY(_notices.contains(QStringLiteral("Code exchanged: %1 is signed in").arg(email)));
    }

    // A refusal travels by the same redirect as an approval, with the state intact so that the
    // client can match it to its request, but with an error in place of the code.
    void cancellingInTheBrowserSendsAccessDenied()
    {
        const Page denied = answer(openPage(challengeOf(verifier), QStringLiteral("s-2")), QStringLiteral("s-2"),
                                   QStringLiteral("deny"), demoAccountEmail);
        QCOMPARE(denied.status, 303);
        QCOMPARE(denied.redirectParameter("error"), QStringLiteral("access_denied"));
        QCOMPARE(denied.redirectParameter("state"), QStringLiteral("s-2"));
        QVERIFY(denied.redirectParameter("code").isEmpty());
    }

    void exchangeRefusesWhatARealServiceWould_data()
    {
        QTest::addColumn<ExchangeCase>("scenario");
        QTest::newRow("unknown code") << ExchangeCase::unknownCode;
        QTest::newRow("wrong verifier, which spends the code") << ExchangeCase::wrongVerifier;
        QTest::newRow("code used twice, which revokes the first token") << ExchangeCase::reusedCode;
        QTest::newRow("code past its lifetime") << ExchangeCase::expiredCode;
        QTest::newRow("verifier too short to be one") << ExchangeCase::malformedVerifier;
    }

    // Obtains a code that would be accepted, spoils one thing according to the scenario and
    // expects the exchange to fail. Two scenarios have a consequence that is checked at the end.
    void exchangeRefusesWhatARealServiceWould()
    {
        QFETCH(ExchangeCase, scenario);
        const QString shortVerifier = QStringLiteral("abc");
        const bool shortOne = scenario == ExchangeCase::malformedVerifier;
        // For the short verifier the challenge is made from "abc" as well, so the two match and
        // only the length can be the reason for refusal.
        QString code = codeFor(demoAccountEmail, shortOne ? shortVerifier : verifier);
        QVERIFY(!code.isEmpty());
        QString tried = shortOne ? shortVerifier : verifier;
        DeviceAuthApi api;
        std::optional<QString> firstToken;
        // Lives until the test returns, so a replaced clock is still in force during the exchange
        // after the switch.
        std::optional<ClockOverride> later;
        switch (scenario) {
        case ExchangeCase::unknownCode:
            code = QStringLiteral("no-such-code");
            break;
        case ExchangeCase::wrongVerifier:
            tried = otherVerifier;
            break;
        case ExchangeCase::reusedCode:
            // This exchange has to succeed; the one after the switch then presents the same code a
            // second time.
            firstToken = await(api.exchangeCode(code, verifier)).accessToken;
            break;
        case ExchangeCase::expiredCode: {
            // The time is taken before the override and captured as a fixed value; calling
            // localNow inside the replacement clock would ask that clock again. The offset is 301
            // seconds, one second past five minutes.
            const QDateTime now = localNow();
            later.emplace([now] { return now.addSecs(5 * 60 + 1); });
            break;
        }
        case ExchangeCase::malformedVerifier:
            break;
        }

        const std::exception_ptr failure = test::failureOf(api.exchangeCode(code, tried));
        QVERIFY(test::holds<DeviceAuthException>(failure));
        // The exception was captured as a pointer, so it is thrown once more to get at its
        // message.
        try {
            std::rethrow_exception(failure);
        } catch (const DeviceAuthException& refused) {
            QCOMPARE(refused.message(), invalidCodeMessage);
        }
        // The right verifier now fails too, because the attempt with the wrong one used the code
        // up. Guessing verifiers against one code is therefore not possible.
        if (scenario == ExchangeCase::wrongVerifier)
            QVERIFY(test::holds<DeviceAuthException>(test::failureOf(api.exchangeCode(code, verifier))));
        // A code presented twice may have been stolen, so the token from its first use must have
        // stopped working.
        if (firstToken)
            QCOMPARE(await(api.fetchMembership(*firstToken)).outcome, MembershipOutcome::unauthorized);
    }

    void approvalRefusesWhatARealServiceWould_data()
    {
        QTest::addColumn<QString>("formState");
        QTest::addColumn<bool>("knownRequest");
        QTest::addColumn<bool>("answeredBefore");
        QTest::addColumn<bool>("requestStillOpen");
        // The columns after the name are the state sent in the form, whether the real request id
        // is used, whether it was approved before, and whether it can still be approved
        // afterwards.
        QTest::newRow("state of another request") << QStringLiteral("forged") << true << false << true;
        QTest::newRow("unknown request") << QStringLiteral("s-3") << false << false << true;
        QTest::newRow("request answered already") << QStringLiteral("s-3") << true << true << false;
    }

    void approvalRefusesWhatARealServiceWould()
    {
        QFETCH(QString, formState);
        QFETCH(bool, knownRequest);
        QFETCH(bool, answeredBefore);
        QFETCH(bool, requestStillOpen);
        const QString state = QStringLiteral("s-3");
        const QString request = openPage(challengeOf(verifier), state);
        QVERIFY(!request.isEmpty());
        // This approval is valid and closes the request, so the next one meets a request that has
        // been answered.
        if (answeredBefore)
            QCOMPARE(answer(request, state, QStringLiteral("approve"), demoAccountEmail).status, 303);
        const QString named = knownRequest ? request : QStringLiteral("no-such-request");
        const Page refused = answer(named, formState, QStringLiteral("approve"), demoAccountEmail);
        QCOMPARE(refused.status, 400);
        // A refused approval must not redirect and must not show a code in the page either.
        QVERIFY(refused.location.isEmpty());
        QVERIFY(!refused.body.contains("code="));
        // A last, correct approval shows what the refused one left behind: 303 if the request was
        // untouched, 400 if it had been answered earlier.
        QCOMPARE(answer(request, state, QStringLiteral("approve"), demoAccountEmail).status,
                 requestStillOpen ? 303 : 400);
    }

    void authorisationPageRefusesLinksThatAreNotTheClients_data()
    {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("value");
        QTest::newRow("code sent to another host")
            << QStringLiteral("redirect_uri") << QStringLiteral("http://example.test:80/callback");
        QTest::newRow("code sent over TLS to loopback")
            << QStringLiteral("redirect_uri") << QStringLiteral("https://127.0.0.1:9/callback");
        QTest::newRow("code sent to another path")
            << QStringLiteral("redirect_uri") << QStringLiteral("http://127.0.0.1:9/elsewhere");
        QTest::newRow("plain challenge") << QStringLiteral("code_challenge_method") << QStringLiteral("plain");
        QTest::newRow("challenge of the wrong length") << QStringLiteral("code_challenge") << QStringLiteral("abc");
        // An empty value makes the test drop the parameter altogether.
        QTest::newRow("no state") << QStringLiteral("state") << QString();
        QTest::newRow("another client") << QStringLiteral("client") << QStringLiteral("web");
    }

    void authorisationPageRefusesLinksThatAreNotTheClients()
    {
        QFETCH(QString, parameter);
        QFETCH(QString, value);
        // Starts from the link the client itself would open and changes a single parameter, so a
        // refusal can only be due to that parameter.
        QUrl address = DeviceAuthApi().authorizeUri(challengeOf(verifier), redirectUri, QStringLiteral("s-4"));
        QUrlQuery query(address);
        query.removeQueryItem(parameter);
        if (!value.isEmpty())
            query.addQueryItem(parameter, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        address.setQuery(query);
        const Page page = fetch("GET", address);
        QCOMPARE(page.status, 400);
        // Without the hidden request field the page offers no id that an approval could name.
        QVERIFY(!page.body.contains("name=\"request\""));
    }

    void registrationMakesAnAccountWithoutAPlanUntilItSubscribes()
    {
        const QString email = QStringLiteral("new.user@quindle.test");
        const Page approved = answer(openPage(challengeOf(verifier), QStringLiteral("s-5"), QStringLiteral("register")),
                                     QStringLiteral("s-5"), QStringLiteral("approve"), email);
        QCOMPARE(approved.status, 303);
        DeviceAuthApi api;
        const ExchangeResult exchanged = await(api.exchangeCode(approved.redirectParameter("code"), verifier));
        QCOMPARE(exchanged.email.value_or(QString()), email);
        QCOMPARE(await(api.fetchMembership(exchanged.accessToken)).outcome, MembershipOutcome::noPlan);

        // The token was issued before the subscription and is used again after it, so the
        // membership must be looked up at the time of the request and not fixed at sign-in.
        const Page subscribed = fetch("POST", QUrl(_service->webOrigin() + QStringLiteral("/subscribe")),
                                      formBody({{QStringLiteral("email"), email}}));
        QCOMPARE(subscribed.status, 200);
        QCOMPARE(await(api.fetchMembership(exchanged.accessToken)).outcome, MembershipOutcome::active);

        // A second registration of the same address, under a new state and request, is a conflict
        // and gets 409 instead of a redirect.
        const Page again = answer(openPage(challengeOf(verifier), QStringLiteral("s-6"), QStringLiteral("register")),
                                  QStringLiteral("s-6"), QStringLiteral("approve"), email);
        QCOMPARE(again.status, 409);
    }

    void deletedAccountsTokensStopWorking()
    {
        DeviceAuthApi api;
        const QString token = await(api.exchangeCode(codeFor(demoAccountEmail, verifier), verifier)).accessToken;
        QCOMPARE(await(api.deleteAccount(token)), DeleteAccountOutcome::deleted);
        QCOMPARE(await(api.fetchMembership(token)).outcome, MembershipOutcome::unauthorized);
        // The second deletion reports an invalid token, not success: the token went together with
        // the account.
        QCOMPARE(await(api.deleteAccount(token)), DeleteAccountOutcome::unauthorized);
        const Page page =
            fetch("GET", DeviceAuthApi().authorizeUri(challengeOf(verifier), redirectUri, QStringLiteral("s-7")));
        QVERIFY(!page.body.contains(demoAccountEmail.toUtf8()));
    }

    void emailCodesArePrintedAndCheckedOnce()
    {
        DeviceAuthApi api;
        QCOMPARE(await(api.otpStart(demoAccountEmail)), OtpStartOutcome::sent);
        const QString code = printedCodeFor(demoAccountEmail);
        QCOMPARE(code.size(), 6);
        // The wrong guess is 000000, or 111111 in the rare case that the real code is 000000, so
        // it can never be right by chance.
        QCOMPARE(
            await(api.otpVerify(QStringLiteral("000000") == code ? QStringLiteral("111111") : QStringLiteral("000000"),
                                demoAccountEmail))
                .outcome,
            OtpVerifyOutcome::badCode);
        // One wrong guess does not spend the code, but the successful check does, as the repeated
        // call further down shows.
        const OtpVerifyResult verified = await(api.otpVerify(code, demoAccountEmail));
        QCOMPARE(verified.outcome, OtpVerifyOutcome::active);
        QCOMPARE(verified.exchange->email.value_or(QString()), demoAccountEmail);
        QCOMPARE(verified.data->username, demoVpnCredentials().username);
        QCOMPARE(await(api.otpVerify(code, demoAccountEmail)).outcome, OtpVerifyOutcome::badCode);

        QCOMPARE(await(api.otpStart(noPlanAccountEmail)), OtpStartOutcome::sent);
        const OtpVerifyResult withoutPlan =
            await(api.otpVerify(printedCodeFor(noPlanAccountEmail), noPlanAccountEmail));
        QCOMPARE(withoutPlan.outcome, OtpVerifyOutcome::noPlan);
        // A missing plan does not prevent the sign-in itself: the exchange, with its token, is
        // still there.
        QVERIFY(withoutPlan.exchange);

        // An unknown address gets the same answer, and nothing is sent.
        QCOMPARE(await(api.otpStart(QStringLiteral("nobody@quindle.test"))), OtpStartOutcome::sent);
        QVERIFY(_notices.last().contains(QStringLiteral("nothing was sent")));
    }

    void emailCodesAreRateLimited()
    {
        DeviceAuthApi api;
        // The limits come from the service's own default timings, so the loops follow if those
        // defaults change.
        const DemoTimings limits;
        for (int i = 0; i < limits.otpStartsPerWindow; ++i)
            QCOMPARE(await(api.otpStart(demoAccountEmail)), OtpStartOutcome::sent);
        QCOMPARE(await(api.otpStart(demoAccountEmail)), OtpStartOutcome::rateLimited);

        // The refused start printed no code, so the newest one belongs to the last start that was
        // accepted.
        const QString code = printedCodeFor(demoAccountEmail);
        const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
        // Counting from 1 leaves one attempt for the check after the loop. With a limit of 5, four
        // wrong guesses give badCode and the fifth gives rateLimited.
        for (int i = 1; i < limits.otpAttempts; ++i)
            QCOMPARE(await(api.otpVerify(wrong, demoAccountEmail)).outcome, OtpVerifyOutcome::badCode);
        QCOMPARE(await(api.otpVerify(wrong, demoAccountEmail)).outcome, OtpVerifyOutcome::rateLimited);
        // The code is gone after that many guesses, the right one included.
        QCOMPARE(await(api.otpVerify(code, demoAccountEmail)).outcome, OtpVerifyOutcome::badCode);
    }

    void serverListsGiveEveryTransportItsLocations_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("withConfiguration");
        QTest::newRow("OpenVPN UDP") << tokens::openvpnUdp.toString() << true;
        QTest::newRow("OpenVPN TCP") << tokens::openvpnTcp.toString() << true;
        QTest::newRow("IKEv2") << tokens::ikev2.toString() << false;
        QTest::newRow("VLESS") << tokens::vless.toString() << false;
        QTest::newRow("Hysteria2") << tokens::hysteria2.toString() << false;
    }

    void serverListsGiveEveryTransportItsLocations()
    {
        QFETCH(QString, token);
        QFETCH(bool, withConfiguration);
        const DemoVpnCredentials& vpn = demoVpnCredentials();
        WindowsServerBuilder builder{ApiService(_service->apiOrigin())};
        await(builder.load(vpn.hysteriaPassword, vpn.vlessUuid));
        const QList<VpnServerPtr> servers = builder.serversFor(token);
        // Locations that are offline must not reach the client, so the expected number comes from
        // the demo's own table.
        const qsizetype online = std::count_if(demoLocations().cbegin(), demoLocations().cend(),
                                               [](const DemoLocation& location) { return location.online; });
        // A lower bound on the table itself; the comparison that follows would also hold if both
        // sides were empty.
        QVERIFY(online >= 40);
        QCOMPARE(servers.size(), online);
        QSet<QString> domains;
        int p2p = 0;
        int streaming = 0;
        for (const VpnServerPtr& server : servers) {
            domains.insert(server->domain);
            QCOMPARE(server->ip, QStringLiteral("127.0.0.1"));
            QCOMPARE(server->countryCode.size(), 2);
            QVERIFY(!server->city.isEmpty() && !server->country.isEmpty());
            QVERIFY(server->latitude && server->longitude);
            // Only the two OpenVPN transports carry a client configuration; for the others its
            // presence would be an error.
            QCOMPARE(server->openvpnClientConfig.has_value(), withConfiguration);
            // A bool adds 0 or 1, so these sums count the servers with the flag. Further down they
            // must lie strictly between none and all, or the client's filters would have nothing
            // to tell apart.
            p2p += server->p2p;
            streaming += server->streaming;
        }
        // The set drops duplicates, so equal sizes mean that no domain appears twice. Transports
        // are looked up by domain, which makes this necessary.
        QCOMPARE(domains.size(), servers.size());
        QVERIFY(p2p > 0 && p2p < servers.size());
        QVERIFY(streaming > 0 && streaming < servers.size());
        const VpnServerPtr& first = servers.first();
        // The comparison includes the order of the transports, not only which ones are present.
        QCOMPARE(builder.supportedTransports(first->domain),
                 (QStringList{QStringLiteral("ikev2"), QStringLiteral("hysteria2"), QStringLiteral("openvpn_udp"),
                              QStringLiteral("openvpn_tcp"), QStringLiteral("vless")}));
        // init gave the two protocols different texts, so this catches a TCP list that was handed
        // the UDP configuration.
        if (token == tokens::openvpnTcp)
            QVERIFY(first->openvpnClientConfig->bytes().contains("proto tcp-client"));
    }

    void withoutOpenvpnServersNoLocationOffersOpenvpn()
    {
        // Withdraws the offer made in init while the service is already listening; the lists
        // fetched afterwards must reflect it.
        _service->setOpenvpn(std::nullopt, QStringLiteral("none"));
        WindowsServerBuilder builder{ApiService(_service->apiOrigin())};
        await(builder.load(std::nullopt, std::nullopt));
        QVERIFY(builder.serversFor(tokens::openvpnUdp.toString()).isEmpty());
        QVERIFY(builder.serversFor(tokens::openvpnTcp.toString()).isEmpty());
        // Shows that the empty OpenVPN lists come from the missing offer and not from a load that
        // returned nothing at all.
        QVERIFY(!builder.serversFor(tokens::ikev2.toString()).isEmpty());
    }

    void publicAddressAndProbeAnswerAsTheClientExpects()
    {
        QCOMPARE(await(PublicIpProvider::lookup(QUrl(_service->publicIpUrl()), {})), QStringLiteral("127.0.0.1"));
        QVERIFY(await(ProtocolFinder::_get204()));
        QCOMPARE(fetch("GET", QUrl(_service->webOrigin() + QStringLiteral("/docs/"))).status, 200);
        QCOMPARE(fetch("GET", QUrl(_service->webOrigin() + QStringLiteral("/"))).status, 200);
    }

private:
    // The authorisation page as the client opens it; the id its form answers with, or nothing when
    // the page refused.
    QString openPage(const QString& challenge, const QString& state, std::optional<QString> screenHint = std::nullopt)
    {
        const QUrl address = DeviceAuthApi().authorizeUri(challenge, redirectUri, state, std::nullopt, screenHint);
        const Page page = fetch("GET", address);
        // Relies on the page writing the name attribute directly before the value. If the field is
        // absent, the capture is empty, which callers treat like a refusal.
        static const QRegularExpression requestField(QStringLiteral("name=\"request\" value=\"([^\"]+)\""));
        return page.status == 200 ? requestField.match(QString::fromUtf8(page.body)).captured(1) : QString();
    }

    Page answer(const QString& request, const QString& state, const QString& decision, const QString& email)
    {
        return fetch("POST", QUrl(_service->webOrigin() + QStringLiteral("/auth/device/approve")),
                     formBody({{QStringLiteral("request"), request},
                               {QStringLiteral("state"), state},
                               {QStringLiteral("email"), email},
                               {QStringLiteral("decision"), decision}}));
    }

    // A whole approval in one call. The result is empty if either step was refused, because a
    // refusal has no redirect to take a code from.
    QString codeFor(const QString& email, const QString& codeVerifier)
    {
        const QString state = QStringLiteral("s-code");
        return answer(openPage(challengeOf(codeVerifier), state), state, QStringLiteral("approve"), email)
            .redirectParameter("code");
    }

    QString printedCodeFor(const QString& email)
    {
        static const QRegularExpression printed(QStringLiteral("^E-mail code for (\\S+): (\\d{6}) "));
        for (qsizetype i = _notices.size() - 1; i >= 0; --i) {
            const QRegularExpressionMatch match = printed.match(_notices.at(i));
            if (match.hasMatch() && match.captured(1) == email)
                return match.captured(2);
        }
        return {};
    }

    std::unique_ptr<DemoService> _service;
    // Declared after _service and so destroyed before it, the same order that cleanup follows.
    std::optional<DeploymentOverride> _deployment;
    QStringList _notices;
};

// Runs the tests with a QCoreApplication: the requests need an event loop, but no display.
QTEST_GUILESS_MAIN(DemoServiceTest)
#include "tst_demoservice.moc"
