/*
 * Sends the account requests for sign-in, membership and deletion, and turns each HTTP status into
 * an outcome value or an exception. The browser sign-in starts with authorizeUri and ends with
 * exchangeCode; the e-mail sign-in goes through otpStart, then otpVerify. Either one yields the
 * access token that fetchMembership and deleteAccount send as a bearer header. The requests all
 * pass through _send, which refuses to start once the object is closed. The e-mail-code requests
 * go to the deployment's API origin, the others to the base address copied at construction.
 */
#include "DeviceAuthApi.h"

#include "app/DeploymentSettings.h"
#include "app/ProcessValues.h"
#include "core/Diagnostics.h"
#include "core/Http.h"

#include <nlohmann/json.hpp>

namespace quindle {

namespace {

using Headers = DeviceAuthApi::Headers;

Headers jsonHeaders()
{
    return {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
            {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
}

Headers bearerHeaders(const QString& token)
{
    return {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()},
            {QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")}};
}

// The key is a bare pointer that must outlive the call of jsonBody; the callers pass string
// literals.
struct BodyMember {
    const char* key;
    QString value;
};

// Builds a JSON object whose keys keep the order given.
QByteArray jsonBody(std::initializer_list<BodyMember> members)
{
    json::Value object = json::Value::object();
    for (const BodyMember& member : members)
        object[member.key] = json::fromQString(member.value);
    return json::dump(object);
}

QString statusText(int status)
{
    return QString::number(status);
}

// Valid JSON of another kind, such as [1], is refused here, so callers can look up keys without
// checking the type again.
json::Value parseObject(const QByteArray& body)
{
    json::Value parsed = json::parse(body);
    if (!parsed.is_object())
        throw FormatFailure(QStringLiteral("Expected a JSON object"));
    return parsed;
}

// The non-empty "access_token" of an answer, or nothing.
std::optional<QString> accessTokenOf(const json::Value& body)
{
    const std::optional<QString> token = json::textOrNull(body, "access_token");
    // An empty token counts as a missing one: it would make an Authorization header with nothing
    // after "Bearer ".
    if (!token || token->isEmpty())
        return std::nullopt;
    return token;
}

// Sorts a 200 answer by what it holds. Without a token there is no sign-in, reported as
// networkError. A token without a "data" object is noPlan, yet the exchange result still goes
// back, because the sign-in itself worked. With both, the result is active and carries the
// membership.
OtpVerifyResult otpVerifyResultFromBody(const QByteArray& body, const QString& typedEmail)
{
    const json::Value object = parseObject(body);
    const std::optional<QString> token = accessTokenOf(object);
    if (!token)
        return {OtpVerifyOutcome::networkError, std::nullopt, std::nullopt};
    ExchangeResult exchange = exchangeResultFromJson(object, *token);
    // When the answer names no address, the one the user typed takes its place.
    if (!exchange.email)
        exchange.email = typedEmail;
    const json::Value* data = json::objectOrNull(object, "data");
    if (!data)
        return {OtpVerifyOutcome::noPlan, std::move(exchange), std::nullopt};
    return {OtpVerifyOutcome::active, std::move(exchange), Membership::fromJson(*data)};
}

// Covers the statuses other than 200, which otpVerify handles first. Those without a case of their
// own, 500 for example, become networkError.
OtpVerifyOutcome otpVerifyOutcomeFor(int status)
{
    switch (status) {
    case 401:
    case 422:
        return OtpVerifyOutcome::badCode;
    case 403:
        return OtpVerifyOutcome::twoFactor;
    case 404:
        return OtpVerifyOutcome::noPlan;
    case 429:
        return OtpVerifyOutcome::rateLimited;
    default:
        return OtpVerifyOutcome::networkError;
    }
}

} // namespace

DeviceAuthApi::DeviceAuthApi(DeviceAuthTimings timings)
    : _baseUrl(activeBaseUrl())
    , _timings(timings)
{
}

QString& DeviceAuthApi::activeBaseUrl()
{
    return activeSignInBaseUrl();
}

// The two parts are joined as plain text, so the base must not end in a slash: with one, "/api/me"
// would become "//api/me".
QUrl DeviceAuthApi::address(const QString& base, const char* path) const
{
    return QUrl(base + QLatin1String(path));
}

void DeviceAuthApi::close()
{
    _closed = true;
}

QCoro::Task<DeviceAuthApi::Reply> DeviceAuthApi::_send(QByteArray method, QUrl address, Headers headers,
                                                       QByteArray body)
{
    if (_closed)
        throw SocketFailure(QStringLiteral("The account client is closed"));
    HttpRequest request;
    // Only GET and DELETE keep their own name and go out without a body, even if one was passed;
    // any other method is sent as POST.
    const bool withoutBody = method == "GET" || method == "DELETE";
    request.method = withoutBody ? method : QByteArrayLiteral("POST");
    request.url = std::move(address);
    request.headers = std::move(headers);
    if (!withoutBody)
        request.body = std::move(body);
    request.deadline = _timings.requestLimit;
    request.connectionClose = true;
    // Each request has a client of its own: nothing is reused between requests, and closing this
    // object never pulls a client from under a request in flight.
    const HttpResponse response = co_await sendHttp(std::move(request));
    co_return Reply{response.body, response.status};
}

// The challenge must already be the S256 hash of the verifier that exchangeCode sends later;
// nothing is hashed here. The redirect address must be one the browser can reach when the user is
// done, and state travels along with it.
QUrl DeviceAuthApi::authorizeUri(const QString& codeChallenge, const QString& redirectUri, const QString& state,
                                 const std::optional<QString>& prompt, const std::optional<QString>& screenHint) const
{
    QList<QPair<QString, QString>> parameters{{QStringLiteral("client"), QStringLiteral("desktop")},
                                              {QStringLiteral("state"), state},
                                              {QStringLiteral("code_challenge"), codeChallenge},
                                              {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                                              {QStringLiteral("redirect_uri"), redirectUri}};
    // An empty prompt or screen hint is treated like an absent one, so no parameter with an empty
    // value is sent.
    if (prompt && !prompt->isEmpty())
        parameters.append({QStringLiteral("prompt"), *prompt});
    if (screenHint && !screenHint->isEmpty())
        parameters.append({QStringLiteral("screen_hint"), *screenHint});

    QByteArray query;
    for (const auto& [name, value] : parameters) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    QUrl uri = address(_baseUrl, "/auth/device/authorize");
    // The query is already encoded and therefore plain ASCII; strict mode makes QUrl take it as it
    // is instead of trying to correct it.
    uri.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return uri;
}

// Trades the code from the redirect for an access token, with the verifier showing that the same
// client began the sign-in. Status 400 has its own message because the user can mend it by signing
// in again; other statuses are reported by number.
QCoro::Task<ExchangeResult> DeviceAuthApi::exchangeCode(QString code, QString verifier)
{
    const QString target = _baseUrl + QLatin1String("/api/auth/device/exchange");
    // Only the address is logged here and only the status below; the code, the verifier and the
    // token stay out of the diagnostics.
    diagnostic(QStringLiteral("QuindleVPN: exchangeCode POST ") + target);
    // Built outside the awaited expression: g++ 12 cannot keep an initializer list across a suspension.
    QByteArray body = jsonBody({{"code", code}, {"code_verifier", verifier}});
    const Reply reply = co_await _send(QByteArrayLiteral("POST"), QUrl(target), jsonHeaders(), std::move(body));
    diagnostic(QStringLiteral("QuindleVPN: exchangeCode HTTP ") + statusText(reply.statusCode));

    if (reply.statusCode == 400)
        throw DeviceAuthException(QStringLiteral("Authorization code is invalid or expired. Please try again."));
    if (reply.statusCode != 200)
        throw DeviceAuthException(QStringLiteral("Token exchange failed (HTTP %1).").arg(reply.statusCode));

    const json::Value answer = parseObject(reply.body);
    const std::optional<QString> token = accessTokenOf(answer);
    if (!token)
        throw DeviceAuthException(QStringLiteral("Token exchange returned no access_token"));
    co_return exchangeResultFromJson(answer, *token);
}

// An expired sign-in (401) and a missing plan (404) are ordinary results the caller can act on, so
// they are returned; other failures are thrown.
QCoro::Task<MembershipResult> DeviceAuthApi::fetchMembership(QString accessToken)
{
    const Reply reply =
        co_await _send(QByteArrayLiteral("GET"), address(_baseUrl, "/api/me/membership"), bearerHeaders(accessToken));
    switch (reply.statusCode) {
    case 200:
        // The membership is expected under "data" here, as a missing plan is told by 404. In
        // otpVerify a 200 answer without "data" means no plan instead.
        co_return MembershipResult::active(Membership::fromJson(json::requireObject(parseObject(reply.body), "data")));
    case 401:
        co_return MembershipResult{MembershipOutcome::unauthorized, std::nullopt};
    case 404:
        co_return MembershipResult{MembershipOutcome::noPlan, std::nullopt};
    default:
        throw DeviceAuthException(QStringLiteral("Membership fetch failed (HTTP %1).").arg(reply.statusCode));
    }
}

QCoro::Task<OtpStartOutcome> DeviceAuthApi::otpStart(QString email)
{
    QByteArray body = jsonBody({{"email", email}, {"client", QStringLiteral("desktop")}});
    try {
        const Reply reply = co_await _send(QByteArrayLiteral("POST"), address(deployment().apiOrigin, "/otp/start"),
                                           jsonHeaders(), std::move(body));
        if (reply.statusCode == 200)
            co_return OtpStartOutcome::sent;
        if (reply.statusCode == 429)
            co_return OtpStartOutcome::rateLimited;
    } catch (const std::exception&) {
        // Whatever went wrong, the user is told the backup server could not be reached.
    }
    // Reached by any status other than 200 and 429 as well as by a caught failure.
    co_return OtpStartOutcome::networkError;
}

QCoro::Task<OtpVerifyResult> DeviceAuthApi::otpVerify(QString code, QString email)
{
    QByteArray body = jsonBody({{"email", email}, {"code", code}, {"client", QStringLiteral("desktop")}});
    try {
        const Reply reply = co_await _send(QByteArrayLiteral("POST"), address(deployment().apiOrigin, "/otp/verify"),
                                           jsonHeaders(), std::move(body));
        // The body is read inside the try block, so a 200 answer that is not a JSON object ends as
        // networkError too.
        if (reply.statusCode == 200)
            co_return otpVerifyResultFromBody(reply.body, email);
        co_return OtpVerifyResult{otpVerifyOutcomeFor(reply.statusCode), std::nullopt, std::nullopt};
    } catch (const std::exception&) {
        co_return OtpVerifyResult{OtpVerifyOutcome::networkError, std::nullopt, std::nullopt};
    }
}

QCoro::Task<DeleteAccountOutcome> DeviceAuthApi::deleteAccount(QString accessToken)
{
    // Declared outside the try block, which covers only the sending. The exception for an
    // unexpected status is thrown after it and so reaches the caller, rather than being turned
    // into networkError.
    Reply reply;
    try {
        reply = co_await _send(QByteArrayLiteral("DELETE"), address(_baseUrl, "/api/me"), bearerHeaders(accessToken));
    } catch (const std::exception&) {
        co_return DeleteAccountOutcome::networkError;
    }
    switch (reply.statusCode) {
    case 200:
        co_return DeleteAccountOutcome::deleted;
    case 401:
        co_return DeleteAccountOutcome::unauthorized;
    case 429:
        co_return DeleteAccountOutcome::rateLimited;
    default:
        throw DeviceAuthException(QStringLiteral("Account deletion failed (HTTP %1).").arg(reply.statusCode));
    }
}

} // namespace quindle
