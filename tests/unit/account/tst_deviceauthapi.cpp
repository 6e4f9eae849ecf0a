/*
 * Checks DeviceAuthApi against scripted local servers: which request each call sends, and which
 * result or kind of failure it makes of the status, body, delay or lost connection that comes
 * back. Most cases are a table in a _data method and a test of the same name that scripts the
 * answer for one row, makes the call and compares. The fixture is made before the api object,
 * because the api copies its base address when it is made. The web server receives the exchange,
 * membership and deletion calls, the api server the otp calls.
 */
#include "AccountFixture.h"
#include "TestSupport.h"
#include "account/DeviceAuthApi.h"
#include "core/Diagnostics.h"

#include <QTest>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

using namespace quindle;
using namespace std::chrono_literals;
using test::failureMessage;
using test::ScriptedResponse;
using test::text;

namespace {

// The kind of failure, as a table column can name it.
QString failureKind(const std::exception_ptr& failure)
{
    // The first match wins. The words returned are the ones the tables hold in their failure and
    // outcome columns, so a word changed here must be changed in the rows too. A null pointer
    // means that the call ended without throwing, and "other" is in no table, so an exception of
    // an unexpected type fails the comparison.
    if (!failure)
        return text("none");
    if (test::holds<DeviceAuthException>(failure))
        return text("device");
    if (test::holds<FormatFailure>(failure))
        return text("format");
    if (test::holds<TimeoutFailure>(failure))
        return text("timeout");
    if (test::holds<SocketFailure>(failure))
        return text("socket");
    return text("other");
}

// A table cell for an optional text: a null text stands for none.
std::optional<QString> optionalText(const QString& cell)
{
    // Tests for null and not for empty, so that an empty text reaches the call as a value that is
    // present but empty.
    return cell.isNull() ? std::nullopt : std::optional(cell);
}

// A limit of 300 ms, for tests whose server answers after 2 s or not at all: the client gives up
// long before the server replies. Calls that should succeed have to finish within it as well.
DeviceAuthTimings quick()
{
    return DeviceAuthTimings{300ms};
}

const QByteArray jsonType = QByteArrayLiteral("application/json");

// An origin where nothing listens.
QString deadOrigin()
{
    // Starting a server yields an origin with a real port, and stopping it leaves that origin well
    // formed but without a listener. A call to it then ends as a socket failure and not as a
    // timeout, which unreachableBackendIsANetworkError relies on.
    test::FakeBackend gone;
    gone.start();
    const QString origin = gone.origin();
    gone.stop();
    return origin;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data only fills the table
// for the slot of the same name, which then runs once per row, so the two names have to change
// together.
class DeviceAuthApiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void authorizeUriCarriesItsParametersInOrder_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("tail");
        const QString none;
        const QString empty = text("");
        QTest::newRow("neither") << none << none << QString();
        // An empty prompt or hint is treated as an absent one: the tail stays empty, with no bare
        // "&prompt=" in the address.
        QTest::newRow("both empty") << empty << empty << QString();
        QTest::newRow("fresh log-in") << text("login") << none << text("&prompt=login");
        QTest::newRow("account creation") << none << text("register") << text("&screen_hint=register");
        QTest::newRow("both") << text("login") << text("register") << text("&prompt=login&screen_hint=register");
    }

    void authorizeUriCarriesItsParametersInOrder()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, hint);
        QFETCH(QString, tail);
        test::AccountFixture device;
        // No request is sent here. The fixture is needed for its web origin, which the api takes
        // as its base address.
        const DeviceAuthApi api;
        const QUrl uri = api.authorizeUri(text("chal-lenge_"), text("http://127.0.0.1:5123/callback"), text("st.ate~"),
                                          optionalText(prompt), optionalText(hint));
        QCOMPARE(uri.toString(QUrl::FullyEncoded),
                 device.web.origin() +
                     text("/auth/device/authorize?client=desktop&state=st.ate~&code_challenge=chal-lenge_"
                          "&code_challenge_method=S256&redirect_uri=http%3A%2F%2F127.0.0.1%3A5123%2Fcallback") +
                     tail);
    }

    void exchangeSendsTheDocumentedRequest()
    {
        test::AccountFixture device;
        device.web.on("POST", text("/api/auth/device/exchange"), ScriptedResponse{200, test::exchangeBody()});
        // Declared before the capture, whose callback refers to it, so that the list is destroyed
        // after the capture.
        QStringList lines;
        DiagnosticCapture capture([&](const QString& line) { lines.append(line); });

        DeviceAuthApi api;
        test::await(api.exchangeCode(text("the-code"), text("the-verifier")));

        const auto requests = device.web.requestsTo(text("/api/auth/device/exchange"));
        QCOMPARE(requests.size(), 1);
        const test::RecordedRequest& sent = requests.first();
        QCOMPARE(sent.method, QByteArrayLiteral("POST"));
        QCOMPARE(sent.header("Content-Type"), jsonType);
        QCOMPARE(sent.header("Accept"), jsonType);
        QCOMPARE(sent.header("Connection").toLower(), QByteArrayLiteral("close"));
        // Compared byte for byte: the names, their order and the absence of spaces are all part of
        // the expectation.
        QCOMPARE(sent.body, QByteArrayLiteral(R"({"code":"the-code","code_verifier":"the-verifier"})"));
        // The list is compared as a whole, so exactly two lines may be logged, one with the method
        // and address and one with the status. A line that showed the code, the verifier or the
        // token would fail the test.
        QCOMPARE(lines, QStringList({text("QuindleVPN: exchangeCode POST ") + device.web.origin() +
                                         text("/api/auth/device/exchange"),
                                     text("QuindleVPN: exchangeCode HTTP 200")}));
    }

    void exchangeReadsTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("email");
        // Stands for an answer without an id, and must stay equal to the fallback that
        // exchangeReadsTheAnswer gives to value_or. A null e-mail cell stands for no e-mail in the
        // same way.
        const qint64 noId = -1;
        const auto ok = [](const char* body) { return QByteArray(body); };
        QTest::newRow("user with id and e-mail")
            << 200 << ok(R"({"access_token":"t","user":{"id":42,"email":"a@b.c"}})") << text("none") << QString()
            << qint64(42) << text("a@b.c");
        // An id is accepted as a number or as a text of digits, so "42" gives 42. An id that is
        // neither, such as "abc" or 4.5, is dropped and the exchange still succeeds, because the
        // token is what matters.
        QTest::newRow("id as a text of digits") << 200 << ok(R"({"access_token":"t","user":{"id":"42"}})")
                                                << text("none") << QString() << qint64(42) << QString();
        QTest::newRow("id as a text of letters") << 200 << ok(R"({"access_token":"t","user":{"id":"abc"}})")
                                                 << text("none") << QString() << noId << QString();
        QTest::newRow("id as a real") << 200 << ok(R"({"access_token":"t","user":{"id":4.5,"email":null}})")
                                      << text("none") << QString() << noId << QString();
        QTest::newRow("no user") << 200 << ok(R"({"access_token":"t"})") << text("none") << QString() << noId
                                 << QString();
        QTest::newRow("user null") << 200 << ok(R"({"access_token":"t","user":null})") << text("none") << QString()
                                   << noId << QString();
        // A token that is empty, missing or not a text ends with this one message. The body was a
        // readable JSON object in each case, so the failure is of the device kind and not of the
        // format kind.
        const QString noToken = text("Token exchange returned no access_token");
        QTest::newRow("empty token") << 200 << ok(R"({"access_token":""})") << text("device") << noToken << noId
                                     << QString();
        QTest::newRow("missing token") << 200 << ok(R"({"user":{"id":1}})") << text("device") << noToken << noId
                                       << QString();
        QTest::newRow("token not a text")
            << 200 << ok(R"({"access_token":12})") << text("device") << noToken << noId << QString();
        // From here to the e-mail row the body has the wrong shape, which is a format failure. The
        // message cells stay empty, because the test compares messages only for device failures.
        QTest::newRow("not JSON") << 200 << ok("<html>oops</html>") << text("format") << QString() << noId << QString();
        QTest::newRow("not an object") << 200 << ok(R"(["t"])") << text("format") << QString() << noId << QString();
        QTest::newRow("user not an object")
            << 200 << ok(R"({"access_token":"t","user":"me"})") << text("format") << QString() << noId << QString();
        // Stricter than the id: a null e-mail counts as none, but one of another type refuses the
        // whole answer, even though the token is good.
        QTest::newRow("e-mail not a text") << 200 << ok(R"({"access_token":"t","user":{"email":5}})") << text("format")
                                           << QString() << noId << QString();
        // Only 400 has a wording of its own; the other two statuses are named by number. The
        // status is judged before the body: the 500 row has an empty body, which is not JSON, and
        // still expects a device failure.
        QTest::newRow("400") << 400 << ok("{}") << text("device")
                             << text("Authorization code is invalid or expired. Please try again.") << noId
                             << QString();
        QTest::newRow("401") << 401 << ok("{}") << text("device") << text("Token exchange failed (HTTP 401).") << noId
                             << QString();
        QTest::newRow("500") << 500 << ok("") << text("device") << text("Token exchange failed (HTTP 500).") << noId
                             << QString();
    }

    void exchangeReadsTheAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        QFETCH(qint64, id);
        QFETCH(QString, email);
        test::AccountFixture device;
        device.web.on("POST", text("/api/auth/device/exchange"), ScriptedResponse{status, body});
        // Swallows the lines that the exchange logs; exchangeSendsTheDocumentedRequest is the test
        // that checks them.
        DiagnosticCapture quiet([](const QString&) {});
        DeviceAuthApi api;

        std::optional<ExchangeResult> result;
        // The lambda is a coroutine that stores the answer through a reference, so result stays
        // empty when exchangeCode throws. The closure is a temporary that dies at the end of this
        // statement, so the coroutine has to be finished by the time failureOf returns.
        const auto error =
            test::failureOf([&]() -> QCoro::Task<> { result = co_await api.exchangeCode(text("c"), text("v")); }());
        QCOMPARE(failureKind(error), failure);
        // The kind has already been compared, so a failure here is an expected one. The test must
        // end before the lines below, which read a result that was never set.
        if (error) {
            if (failure == text("device"))
                QTEST(failureMessage(error), "message");
            return;
        }
        QCOMPARE(result->accessToken, text("t"));
        QCOMPARE(result->id.value_or(-1), id);
        QCOMPARE(result->email.value_or(QString()), email);
        // Checked apart from the value, since the fallback above makes a missing e-mail and an
        // empty one look the same.
        QCOMPARE(result->email.has_value(), !email.isNull());
    }

    void membershipAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("message");
        QTest::newRow("200") << 200 << test::membershipBody() << text("active") << QString();
        // 401 and 404 are answers and not failures: the call returns an outcome without data. The
        // other error statuses in the table throw, with the status in the message.
        QTest::newRow("401") << 401 << QByteArray() << text("unauthorized") << QString();
        QTest::newRow("404") << 404 << QByteArray() << text("noPlan") << QString();
        QTest::newRow("500") << 500 << QByteArray() << text("device") << text("Membership fetch failed (HTTP 500).");
        QTest::newRow("403") << 403 << QByteArray() << text("device") << text("Membership fetch failed (HTTP 403).");
        // A good membership with one member taken out, so that the missing "vpn" is the only
        // possible reason for the refusal.
        json::Value withoutVpn = test::membershipData();
        withoutVpn.erase("vpn");
        QTest::newRow("200 without vpn") << 200 << test::membershipBody(withoutVpn) << text("format") << QString();
        QTest::newRow("200 data not an object") << 200 << QByteArray(R"({"data":[]})") << text("format") << QString();
        QTest::newRow("200 without data") << 200 << QByteArray(R"({})") << text("format") << QString();
        QTest::newRow("200 not JSON") << 200 << QByteArray("Service Unavailable") << text("format") << QString();
    }

    void membershipAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        test::AccountFixture device;
        device.web.on("GET", text("/api/me/membership"), ScriptedResponse{status, body});
        DeviceAuthApi api;

        std::optional<MembershipResult> result;
        const auto error =
            test::failureOf([&]() -> QCoro::Task<> { result = co_await api.fetchMembership(text("tok")); }());
        // The request is checked before the answer is judged, so the rows that end in a failure
        // check it too.
        const auto sent = device.web.requestsTo(text("/api/me/membership"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QByteArrayLiteral("GET"));
        QCOMPARE(sent.first().header("Authorization"), QByteArrayLiteral("Bearer tok"));
        QCOMPARE(sent.first().header("Accept"), jsonType);
        QCOMPARE(sent.first().header("Connection").toLower(), QByteArrayLiteral("close"));
        QVERIFY(sent.first().body.isEmpty());

        if (error) {
            // The outcome column holds two sets of words: kinds of failure when the call throws,
            // and outcome names when it returns. A row that expects "unauthorized" or "noPlan"
            // therefore fails if the call throws, because failureKind returns neither word.
            QCOMPARE(failureKind(error), outcome);
            if (outcome == text("device"))
                QTEST(failureMessage(error), "message");
            return;
        }
        QCOMPARE(outcomeName(result->outcome), outcome);
        // Data comes with the active outcome and with no other, so a caller has to look at the
        // outcome first.
        QCOMPARE(result->data.has_value(), outcome == text("active"));
        if (result->data) {
            QCOMPARE(result->data->username, text("vpnuser"));
            QCOMPARE(result->data->expiresAt, text("2099-01-01T00:00:00Z"));
        }
    }

    // Each row changes a single place in a good membership, named by a JSON pointer, and says
    // whether the result must still parse. The "as sent" row writes back a valid status and shows
    // that the unchanged data is accepted.
    void membershipFromJsonChecksTypes_data()
    {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QByteArray>("value"); // JSON text, or empty to remove the member
        QTest::addColumn<bool>("parses");
        QTest::newRow("as sent") << text("/status") << QByteArray(R"("active")") << true;
        // The product and its name may be absent or null, but when there is a value its type must
        // be right: a text for the product or a number for its name is refused.
        QTest::newRow("product absent") << text("/product") << QByteArray() << true;
        QTest::newRow("product null") << text("/product") << QByteArray("null") << true;
        QTest::newRow("product a text") << text("/product") << QByteArray(R"("gold")") << false;
        QTest::newRow("name null") << text("/product/name") << QByteArray("null") << true;
        QTest::newRow("name a number") << text("/product/name") << QByteArray("5") << false;
        QTest::newRow("vpn_profile a bool") << text("/product/vpn_profile") << QByteArray("true") << false;
        QTest::newRow("id a text") << text("/id") << QByteArray(R"("7")") << false;
        QTest::newRow("id a real") << text("/id") << QByteArray("7.5") << false;
        QTest::newRow("id missing") << text("/id") << QByteArray() << false;
        QTest::newRow("status a number") << text("/status") << QByteArray("1") << false;
        // The end date is required, so null is refused just as a missing member is. The same
        // strictness holds for the id, the user name and the password in the rows around it.
        QTest::newRow("expires_at missing") << text("/expires_at") << QByteArray() << false;
        QTest::newRow("expires_at null") << text("/expires_at") << QByteArray("null") << false;
        QTest::newRow("vpn a list") << text("/vpn") << QByteArray("[]") << false;
        QTest::newRow("username missing") << text("/vpn/username") << QByteArray() << false;
        QTest::newRow("password null") << text("/vpn/password") << QByteArray("null") << false;
        // The protocol secrets are optional, unlike the password: null or missing leaves them
        // unset, and only a value of the wrong type, such as the number 3, is refused.
        QTest::newRow("trojan_token null") << text("/vpn/trojan_token") << QByteArray("null") << true;
        QTest::newRow("hysteria_password a number") << text("/vpn/hysteria_password") << QByteArray("3") << false;
        QTest::newRow("vless_uuid missing") << text("/vpn/vless_uuid") << QByteArray() << true;
    }

    void membershipFromJsonChecksTypes()
    {
        QFETCH(QString, pointer);
        QFETCH(QByteArray, value);
        QFETCH(bool, parses);
        json::Value data = test::membershipData();
        const json::Value::json_pointer at(pointer.toStdString());
        // A member is erased through its parent. For "/vpn/username" the parent is "/vpn" and the
        // last part is "username"; for "/id" the parent pointer is empty and means the whole
        // document.
        if (value.isEmpty())
            data[at.parent_pointer()].erase(at.back());
        else
            data[at] = json::parse(value);

        try {
            const Membership membership = Membership::fromJson(data);
            QVERIFY2(parses, "parsed although malformed");
            QCOMPARE(membership.password, text("vpn-secret"));
            if (pointer.startsWith(text("/product")) && value != "null" && !value.isEmpty())
                return;
            // The name is stored inside the product, so a product that is absent or null takes the
            // name with it. The rows that reach this point with this pointer are exactly those
            // two.
            const bool productGone = pointer == text("/product");
            QCOMPARE(membership.name.has_value(), !productGone && pointer != text("/product/name"));
            // Each optional secret must be missing only in the row that removed it, so a parser
            // that dropped one when another was absent would be noticed.
            QCOMPARE(membership.trojanToken.has_value(), pointer != text("/vpn/trojan_token"));
            QCOMPARE(membership.vlessUuid.has_value(), pointer != text("/vpn/vless_uuid"));
        } catch (const FormatFailure&) {
            // Only a FormatFailure counts as a refusal. An exception of another type is not caught
            // here and does not pass for one.
            QVERIFY2(!parses, "a well-formed membership was refused");
        }
    }

    void otpStartOutcomes_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<int>("outcome");
        QTest::newRow("200") << ScriptedResponse{200, "{}"} << int(OtpStartOutcome::sent);
        QTest::newRow("429") << ScriptedResponse{429, "{}"} << int(OtpStartOutcome::rateLimited);
        QTest::newRow("404") << ScriptedResponse{404, "{}"} << int(OtpStartOutcome::networkError);
        QTest::newRow("500") << ScriptedResponse{500, ""} << int(OtpStartOutcome::networkError);
        // otpStart turns transport trouble into an outcome and does not throw. A dropped
        // connection and an answer that takes 2 s against a limit of 300 ms end like an unexpected
        // status, as networkError.
        QTest::newRow("dropped") << ScriptedResponse{.drop = true} << int(OtpStartOutcome::networkError);
        QTest::newRow("too slow") << ScriptedResponse{.status = 200, .delay = 2s} << int(OtpStartOutcome::networkError);
    }

    void otpStartOutcomes()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(int, outcome);
        test::AccountFixture device;
        device.api.on("POST", text("/otp/start"), answer);
        DeviceAuthApi api(quick());
        QCOMPARE(int(test::await(api.otpStart(text("user@example.com")))), outcome);
        // Always to the backend API origin, whatever the sign-in base address is.
        const auto sent = device.api.requestsTo(text("/otp/start"));
        // Qt's client sends a request once more when the server hangs up without answering.
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.first().body, QByteArrayLiteral(R"({"email":"user@example.com","client":"desktop"})"));
        QCOMPARE(sent.first().header("Content-Type"), jsonType);
        QCOMPARE(sent.first().header("Accept"), jsonType);
        QVERIFY(device.web.requests().isEmpty());
    }

    void unreachableBackendIsANetworkError()
    {
        test::AccountFixture device;
        DeploymentOverride nowhere({device.web.origin(), deadOrigin(), {}, {}});
        // The override sends the otp calls to a dead origin, and this line does the same for the
        // calls that use the base address. Both must be in place before the api is made, since it
        // copies the base address then.
        DeviceAuthApi::activeBaseUrl() = deadOrigin();
        DeviceAuthApi api(quick());
        QCOMPARE(test::await(api.otpStart(text("a@b"))), OtpStartOutcome::networkError);
        QCOMPARE(test::await(api.otpVerify(text("123456"), text("a@b"))).outcome, OtpVerifyOutcome::networkError);
        // Deletion has two ways to go wrong: a lost connection is returned as an outcome, whereas
        // an unexpected status throws, as deleteAccountOutcomes shows.
        QCOMPARE(test::await(api.deleteAccount(text("tok"))), DeleteAccountOutcome::networkError);
        // The exchange and the membership pass transport failures on for their caller to word.
        QCOMPARE(failureKind(test::failureOf(api.fetchMembership(text("tok")))), text("socket"));
    }

    void slowAnswersTimeOut()
    {
        test::AccountFixture device;
        // The answer is complete and valid but 2 s late, so only the 300 ms limit can make the
        // call fail.
        device.web.on("GET", text("/api/me/membership"),
                      ScriptedResponse{.status = 200, .body = test::membershipBody(), .delay = 2s});
        DeviceAuthApi api(quick());
        QCOMPARE(failureKind(test::failureOf(api.fetchMembership(text("tok")))), text("timeout"));
    }

    void otpVerifyOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("exchange");
        QTest::addColumn<QString>("email");
        using O = OtpVerifyOutcome;
        // Joined as text: the dumped membership becomes the value of "data", and the last brace
        // closes the outer object.
        const QByteArray active = R"({"access_token":"t","user":{"id":3,"email":"real@b.c"},"data":)" +
                                  json::dump(test::membershipData()) + "}";
        QTest::newRow("200 with membership") << 200 << active << int(O::active) << true << text("real@b.c");
        QTest::newRow("200 without data")
            << 200 << QByteArray(R"({"access_token":"t"})") << int(O::noPlan) << true << text("typed@b.c");
        QTest::newRow("200 data null") << 200 << QByteArray(R"({"access_token":"t","user":{"email":null},"data":null})")
                                       << int(O::noPlan) << true << text("typed@b.c");
        QTest::newRow("200 without token")
            << 200 << QByteArray(R"({"data":null})") << int(O::networkError) << false << QString();
        QTest::newRow("200 empty token") << 200 << QByteArray(R"({"access_token":""})") << int(O::networkError) << false
                                         << QString();
        // The token is good here, but a membership that cannot be read spoils the whole answer: no
        // exchange is handed out and the outcome is networkError. Bad bodies do not throw, unlike
        // in exchangeCode.
        QTest::newRow("200 malformed membership") << 200 << QByteArray(R"({"access_token":"t","data":{"id":1}})")
                                                  << int(O::networkError) << false << QString();
        QTest::newRow("200 not JSON") << 200 << QByteArray("<html/>") << int(O::networkError) << false << QString();
        QTest::newRow("401") << 401 << QByteArray() << int(O::badCode) << false << QString();
        QTest::newRow("422") << 422 << QByteArray() << int(O::badCode) << false << QString();
        QTest::newRow("403") << 403 << QByteArray() << int(O::twoFactor) << false << QString();
        // The same outcome as a 200 without data, but without an exchange. A caller must not
        // conclude from noPlan that there is a token.
        QTest::newRow("404") << 404 << QByteArray() << int(O::noPlan) << false << QString();
        QTest::newRow("429") << 429 << QByteArray() << int(O::rateLimited) << false << QString();
        QTest::newRow("500") << 500 << QByteArray() << int(O::networkError) << false << QString();
    }

    void otpVerifyOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, exchange);
        QFETCH(int, outcome);
        test::AccountFixture device;
        device.api.on("POST", text("/otp/verify"), ScriptedResponse{status, body});
        DeviceAuthApi api(quick());
        const OtpVerifyResult result = test::await(api.otpVerify(text("123456"), text("typed@b.c")));
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(result.exchange.has_value(), exchange);
        QCOMPARE(result.data.has_value(), result.outcome == OtpVerifyOutcome::active);
        if (result.exchange)
            QTEST(result.exchange->email.value_or(QString()), "email");
        // The call takes the code first and the address second, while the body has them the other
        // way round, so arguments swapped by mistake would show here.
        QCOMPARE(device.api.requestsTo(text("/otp/verify")).first().body,
                 QByteArrayLiteral(R"({"email":"typed@b.c","code":"123456","client":"desktop"})"));
    }

    void deleteAccountOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("outcome"); // -1: fails
        QTest::newRow("200") << 200 << int(DeleteAccountOutcome::deleted);
        QTest::newRow("401") << 401 << int(DeleteAccountOutcome::unauthorized);
        QTest::newRow("429") << 429 << int(DeleteAccountOutcome::rateLimited);
        QTest::newRow("500") << 500 << -1;
        // A 204 is a success in HTTP terms, yet it is not taken as a deletion: of the statuses
        // listed, only 200 is.
        QTest::newRow("204") << 204 << -1;
    }

    void deleteAccountOutcomes()
    {
        QFETCH(int, status);
        QFETCH(int, outcome);
        test::AccountFixture device;
        device.web.on("DELETE", text("/api/me"), ScriptedResponse{status, {}});
        DeviceAuthApi api(quick());
        std::optional<DeleteAccountOutcome> result;
        const auto error =
            test::failureOf([&]() -> QCoro::Task<> { result = co_await api.deleteAccount(text("tok")); }());
        if (outcome < 0) {
            QVERIFY(test::holds<DeviceAuthException>(error));
            // The status has to be in the message, so the 204 row expects "Account deletion failed
            // (HTTP 204).".
            QCOMPARE(failureMessage(error), text("Account deletion failed (HTTP %1).").arg(status));
        } else {
            // QVERIFY leaves the test when it fails, which keeps the next line from reading a
            // result that was never set.
            QVERIFY(!error);
            QCOMPARE(int(*result), outcome);
        }
        const auto sent = device.web.requestsTo(text("/api/me"));
        QCOMPARE(sent.first().method, QByteArrayLiteral("DELETE"));
        QCOMPARE(sent.first().header("Authorization"), QByteArrayLiteral("Bearer tok"));
    }

    void baseAddressIsCopiedWhenMade()
    {
        test::AccountFixture device;
        // Both servers answer 404, which fetchMembership returns as an outcome. The two calls
        // below thus end without an exception and only their destination matters.
        device.web.on("GET", text("/api/me/membership"), ScriptedResponse{404, {}});
        device.api.on("GET", text("/api/me/membership"), ScriptedResponse{404, {}});
        DeviceAuthApi before;
        // Changed between the making of the two objects: the first must keep the web origin
        // although its call comes after the change, and the second must use the new one.
        DeviceAuthApi::activeBaseUrl() = device.api.origin();
        DeviceAuthApi after;
        test::await(before.fetchMembership(text("a")));
        test::await(after.fetchMembership(text("b")));
        QCOMPARE(device.web.requestsTo(text("/api/me/membership")).size(), 1);
        QCOMPARE(device.api.requestsTo(text("/api/me/membership")).size(), 1);
        // One request on each server would also be seen if the two were swapped; the token "b"
        // shows that the later object made this one.
        QCOMPARE(device.api.requestsTo(text("/api/me/membership")).first().header("Authorization"),
                 QByteArrayLiteral("Bearer b"));
    }
};

// Supplies a main function with a core application and no GUI, so the test needs no display.
QTEST_GUILESS_MAIN(DeviceAuthApiTest)
#include "tst_deviceauthapi.moc"
