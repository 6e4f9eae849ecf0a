/*
 * Answers the demo's four loopback HTTP servers. A request on the web or API server goes first to
 * account(), which serves the paths both share, then to that server's own paths; the handler found
 * reads the query, form or JSON body, asks `_accounts` or `_catalogue`, and turns the result or
 * refusal into a page, JSON or a redirect. Both servers use one account store, so a token obtained
 * on one is known on the other. Sign-ins, codes and deletions are also told through the notice
 * signal. setOpenvpn() has to come before listen() if the first answers are to carry the OpenVPN
 * offer.
 */
#include "DemoService.h"

#include "DemoPages.h"
#include "core/Failure.h"

#include <nlohmann/json.hpp>

namespace quindle::demo {

namespace {

const QByteArray jsonType = QByteArrayLiteral("application/json");
const QByteArray htmlType = QByteArrayLiteral("text/html; charset=utf-8");

LocalHttpResponse jsonAnswer(int status, const json::Value& body)
{
    return {status, jsonType, json::dump(body), {}};
}

// `error` is the fixed code a program compares, `description` the sentence for a person. The
// nested braces become a JSON object because each inner pair starts with a string.
LocalHttpResponse jsonError(int status, const char* error, const QString& description)
{
    return jsonAnswer(status, {{"error", error}, {"error_description", json::fromQString(description)}});
}

LocalHttpResponse htmlAnswer(int status, QByteArray page)
{
    return {status, htmlType, std::move(page), {}};
}

LocalHttpResponse refusalPage(const Refusal& refusal)
{
    return htmlAnswer(refusal.status, messagePage(QStringLiteral("Something is not right"), refusal.message));
}

LocalHttpResponse notAllowed(QByteArrayView allowed)
{
    LocalHttpResponse response{405, QByteArrayLiteral("text/plain; charset=utf-8"), "Method Not Allowed\n", {}};
    response.headers.append({QByteArrayLiteral("Allow"), allowed.toByteArray()});
    return response;
}

LocalHttpResponse redirect(int status, const QUrl& target)
{
    LocalHttpResponse response{status, htmlType, {}, {}};
    response.headers.append({QByteArrayLiteral("Location"), target.toEncoded()});
    // The loopback address carries a one-time code: no page should hand it on as a referrer.
    response.headers.append({QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer")});
    return response;
}

// A form posted by a page; "+" is a space there.
QUrlQuery formOf(const LocalHttpRequest& request)
{
    QByteArray body = request.body;
    // QUrlQuery itself leaves + alone. Replacing it before the decoding keeps a typed plus, which
    // arrives as %2B: a%2Bb+c ends up as "a+b c".
    return QUrlQuery(QString::fromUtf8(body.replace('+', "%20")));
}

// A missing field gives an empty string, just as an empty one does. FullyDecoded is needed because
// the default leaves some escapes, such as %25, in the text.
QString formValue(const QUrlQuery& form, const char* name)
{
    return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}

// The text members of a JSON object body; nothing when the body is not such an object.
std::optional<QStringList> textMembers(const QByteArray& body, std::initializer_list<const char*> keys)
{
    try {
        const json::Value object = json::parse(body);
        QStringList values;
        // The values come in the order of `keys`, so callers can use at(0) and at(1) without a
        // further check. One missing or non-text member spoils the whole result: {"code": 123456}
        // gives nothing, {"code": "123456"} gives one value.
        for (const char* key : keys) {
            const json::Value* value = json::member(object, key);
            if (!value || !value->is_string())
                return std::nullopt;
            values.append(json::toQString(*value));
        }
        return values;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString bearerToken(const LocalHttpRequest& request)
{
    const QByteArray value = request.header("Authorization");
    // 7 is the length of the prefix with its space. A missing header or another scheme gives an
    // empty token, which the callers hand to the account lookup like any other.
    return value.startsWith("Bearer ") ? QString::fromUtf8(value.mid(7)).trimmed() : QString();
}

// Asks the server for its port at each call, since the port requested may be 0 for one the system
// picks.
QString origin(const LocalHttpServer& server)
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server.port());
}

// The part shared by both ways of signing in; otpVerify() adds the membership to it.
json::Value signedInJson(const Grant& grant)
{
    json::Value body = json::Value::object();
    body["access_token"] = json::fromQString(grant.accessToken);
    body["token_type"] = "Bearer";
    body["user"] = userJson(grant.account);
    return body;
}

} // namespace

DemoService::DemoService(DemoTimings timings, QObject* parent)
    : QObject(parent)
    , _timings(timings)
    , _accounts(timings)
{
    // Wraps a plain function as the coroutine handler a server takes. The request is a by-value
    // parameter, so the coroutine owns it; the answer is worked out in one go, without a co_await.
    const auto serve = [](LocalHttpServer& server, auto answer) {
        server.setHandler([answer](LocalHttpRequest request) -> QCoro::Task<std::optional<LocalHttpResponse>> {
            co_return answer(request);
        });
    };
    serve(_web, [this](const LocalHttpRequest& request) { return web(request); });
    serve(_api, [this](const LocalHttpRequest& request) { return api(request); });
    serve(_publicIp, [](const LocalHttpRequest& request) {
        // Everything reaching this server comes from this machine.
        if (request.path != u"/")
            return LocalHttpResponse{404, QByteArrayLiteral("text/plain; charset=utf-8"), "Not Found\n", {}};
        return LocalHttpResponse{200, QByteArrayLiteral("text/plain; charset=utf-8"), "127.0.0.1\n", {}};
    });
    // A connectivity probe looks for a 204 without a body. probeUrl() names the same path, so the
    // two have to change together.
    serve(_probe, [](const LocalHttpRequest& request) {
        if (request.path != u"/generate_204")
            return LocalHttpResponse{404, QByteArrayLiteral("text/plain; charset=utf-8"), "Not Found\n", {}};
        return LocalHttpResponse{204, {}, {}, {}};
    });
}

DemoService::~DemoService() = default;

bool DemoService::listen(Ports ports, QString* problem)
{
    const std::array<std::pair<LocalHttpServer*, quint16>, 4> servers{
        {{&_web, ports.web}, {&_api, ports.api}, {&_publicIp, ports.publicIp}, {&_probe, ports.probe}}};
    // All or nothing: if the third port is taken, the first two servers are listening already, and
    // close() takes them down before the failure is returned. `problem` may be null.
    for (const auto& [server, port] : servers) {
        if (server->listen(port))
            continue;
        if (problem)
            *problem = QStringLiteral("port %1 on 127.0.0.1 is in use (is another demo service running?)").arg(port);
        close();
        return false;
    }
    return true;
}

void DemoService::close()
{
    for (LocalHttpServer* server : {&_web, &_api, &_publicIp, &_probe})
        server->close();
}

// Replaces the catalogue as a whole, so later requests get the new server lists and state text.
// Without an offer the catalogue is built from std::nullopt.
void DemoService::setOpenvpn(std::optional<OpenvpnOffer> offer, QString state)
{
    _catalogue = DemoCatalogue(std::move(offer));
    _openvpnState = std::move(state);
}

QString DemoService::webOrigin() const
{
    return origin(_web);
}
QString DemoService::apiOrigin() const
{
    return origin(_api);
}
QString DemoService::publicIpUrl() const
{
    return origin(_publicIp) + u'/';
}
QString DemoService::probeUrl() const
{
    return origin(_probe) + QStringLiteral("/generate_204");
}

LocalHttpResponse DemoService::web(const LocalHttpRequest& request)
{
    // Comes first so that the shared paths behave the same on both origins; an empty result means
    // that the path is not one of them.
    if (std::optional<LocalHttpResponse> answer = account(request))
        return *answer;
    const QString& path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    if (path == u"/auth/device/authorize")
        return get ? authorize(request) : notAllowed("GET");
    if (path == u"/auth/device/approve")
        return request.method == "POST" ? approve(request) : notAllowed("POST");
    if (path == u"/subscribe")
        return request.method == "POST" ? subscribe(request) : notAllowed("POST");
    if (path == u"/")
        return get ? htmlAnswer(200, subscriptionPage()) : notAllowed("GET");
    // The target has no host or port, so the browser stays on this origin whatever port the system
    // picked.
    if (path == u"/docs")
        return redirect(301, QUrl(QStringLiteral("/docs/")));
    if (path == u"/docs/")
        return get ? htmlAnswer(200, documentationPage({webOrigin(), apiOrigin(), _openvpnState}, _accounts.accounts()))
                   : notAllowed("GET");
    // Browsers ask for this on their own; an empty answer spares them the 404 page.
    if (path == u"/favicon.ico")
        return {204, {}, {}, {}};
    return htmlAnswer(404, messagePage(QStringLiteral("Not found"), QStringLiteral("There is no such page here.")));
}

LocalHttpResponse DemoService::api(const LocalHttpRequest& request)
{
    if (std::optional<LocalHttpResponse> answer = account(request))
        return *answer;
    const QString& path = request.path;
    if (path == u"/api/servers")
        return request.method == "GET" ? jsonAnswer(200, _catalogue.servers()) : notAllowed("GET");
    if (path == u"/api/client/openvpn/servers-with-config")
        return request.method == "POST" ? serversWithConfig(request) : notAllowed("POST");
    if (path == u"/otp/start")
        return request.method == "POST" ? otpStart(request) : notAllowed("POST");
    if (path == u"/otp/verify")
        return request.method == "POST" ? otpVerify(request) : notAllowed("POST");
    // An unknown path gets JSON here and a page in web(), to suit the program or the browser that
    // asked.
    return jsonError(404, "not_found", QStringLiteral("No such endpoint."));
}

// A shared path with the wrong method is answered here with 405 rather than passed on;
// std::nullopt is kept for other paths, which web() and api() go on to match.
std::optional<LocalHttpResponse> DemoService::account(const LocalHttpRequest& request)
{
    const QString& path = request.path;
    if (path == u"/api/auth/device/exchange")
        return request.method == "POST" ? exchange(request) : notAllowed("POST");
    if (path == u"/api/me/membership")
        return request.method == "GET" ? membership(request) : notAllowed("GET");
    if (path == u"/api/me")
        return request.method == "DELETE" ? deleteAccount(request) : notAllowed("DELETE");
    return std::nullopt;
}

LocalHttpResponse DemoService::authorize(const LocalHttpRequest& request)
{
    const std::variant<AuthorizeRequest, Refusal> read = readAuthorizeRequest(request.query);
    // A query that cannot be accepted ends here on a page, before any request is opened for it.
    if (const Refusal* refusal = std::get_if<Refusal>(&read))
        return refusalPage(*refusal);
    const AuthorizeRequest& authorizeRequest = std::get<AuthorizeRequest>(read);
    // The id goes into the page's form and comes back to approve(), which uses it to name this
    // request.
    const QString id = _accounts.openRequest(authorizeRequest);
    return htmlAnswer(200, authorizePage(authorizeRequest, id, _accounts.accounts()));
}

LocalHttpResponse DemoService::approve(const LocalHttpRequest& request)
{
    const QUrlQuery form = formOf(request);
    const Decision decision = formValue(form, "decision") == u"deny" ? Decision::deny : Decision::approve;
    const QString email = formValue(form, "email").trimmed();
    // A denial yields an address just as an approval does, so the browser goes back to the
    // loopback address in both cases. A refusal has no address to go to and ends on a page.
    const std::variant<QUrl, Refusal> answer =
        _accounts.answerRequest(formValue(form, "request"), formValue(form, "state"), decision, email);
    if (const Refusal* refusal = std::get_if<Refusal>(&answer)) {
        Q_EMIT notice(QStringLiteral("Browser sign-in refused: ") + refusal->message);
        return refusalPage(*refusal);
    }
    Q_EMIT notice(decision == Decision::deny ? QStringLiteral("Browser sign-in cancelled in the browser")
                                             : QStringLiteral("Browser sign-in approved for ") + email);
    // 303: the browser fetches the loopback address with a GET, whatever the form was sent with.
    return redirect(303, std::get<QUrl>(answer));
}

LocalHttpResponse DemoService::subscribe(const LocalHttpRequest& request)
{
    const QString email = formValue(formOf(request), "email").trimmed();
    const std::optional<DemoAccount> account = _accounts.subscribe(email);
    if (!account)
        return htmlAnswer(404, subscriptionPage(QStringLiteral("There is no account with that e-mail address.")));
    // Relies on subscribe() returning an account whose plan is set; the dereference is not valid
    // without one. The date has the same form as in planText().
    const QString until = account->plan->expiresAt.toLocalTime().toString(QStringLiteral("MMM d, yyyy"));
    Q_EMIT notice(QStringLiteral("Plan activated for %1 until %2").arg(account->email, until));
    return htmlAnswer(200, subscriptionPage(QStringLiteral("%1 has a plan until %2. Sign in again in the app to use "
                                                           "it.")
                                                .arg(account->email, until)));
}

LocalHttpResponse DemoService::exchange(const LocalHttpRequest& request)
{
    const std::optional<QStringList> fields = textMembers(request.body, {"code", "code_verifier"});
    if (!fields)
        return jsonError(400, "invalid_request", QStringLiteral("Expected a JSON object with code and code_verifier."));
    const std::variant<Grant, Refusal> result = _accounts.exchange(fields->at(0), fields->at(1));
    if (const Refusal* refusal = std::get_if<Refusal>(&result)) {
        Q_EMIT notice(QStringLiteral("Code exchange refused: ") + refusal->message);
        return jsonError(refusal->status, "invalid_grant", refusal->message);
    }
    const Grant& grant = std::get<Grant>(result);
    Q_EMIT notice(QStringLiteral("Code exchanged: %1 is signed in").arg(grant.account.email));
    return jsonAnswer(200, signedInJson(grant));
}

LocalHttpResponse DemoService::membership(const LocalHttpRequest& request)
{
    // 401 means that the token is not known, 404 that it is but the account has no plan, so a
    // client can tell when to sign in again and when to subscribe.
    const std::optional<DemoAccount> account = _accounts.accountForToken(bearerToken(request));
    if (!account)
        return jsonError(401, "unauthenticated", QStringLiteral("Unknown or revoked access token."));
    if (!account->plan)
        return jsonError(404, "no_membership", QStringLiteral("This account has no plan."));
    return jsonAnswer(200, {{"data", membershipJson(*account)}});
}

LocalHttpResponse DemoService::deleteAccount(const LocalHttpRequest& request)
{
    const QString token = bearerToken(request);
    // The account is copied out first, because its address is still needed for the notice after
    // the deletion. The || keeps deleteAccount() from running for an unknown token.
    const std::optional<DemoAccount> account = _accounts.accountForToken(token);
    if (!account || !_accounts.deleteAccount(token))
        return jsonError(401, "unauthenticated", QStringLiteral("Unknown or revoked access token."));
    Q_EMIT notice(QStringLiteral("Account deleted: %1 (the demo accounts come back when the service restarts)")
                      .arg(account->email));
    return jsonAnswer(200, {{"deleted", true}});
}

LocalHttpResponse DemoService::otpStart(const LocalHttpRequest& request)
{
    const std::optional<QStringList> fields = textMembers(request.body, {"email"});
    if (!fields)
        return jsonError(422, "invalid_request", QStringLiteral("Expected a JSON object with email."));
    const QString email = fields->at(0).trimmed();
    const std::variant<OtpSent, Refusal> result = _accounts.startOtp(email);
    if (const Refusal* refusal = std::get_if<Refusal>(&result))
        return jsonError(refusal->status, refusal->status == 429 ? "rate_limited" : "invalid_request",
                         refusal->message);
    // An empty code marks an address without an account; it changes the notice but not the answer.
    const QString code = std::get<OtpSent>(result).code;
    // Whole minutes, with the rest cut off: a lifetime of 150 seconds prints as 2.
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(_timings.otpLifetime).count();
    // The terminal stands in for the mailbox.
    Q_EMIT notice(
        code.isEmpty()
            ? QStringLiteral("E-mail code asked for %1: there is no such account, nothing was sent").arg(email)
            : QStringLiteral("E-mail code for %1: %2 (valid for %3 minutes)").arg(email, code).arg(minutes));
    // The same answer either way, so the endpoint does not tell which addresses have accounts.
    return jsonAnswer(200, {{"sent", true}});
}

LocalHttpResponse DemoService::otpVerify(const LocalHttpRequest& request)
{
    const std::optional<QStringList> fields = textMembers(request.body, {"email", "code"});
    if (!fields)
        return jsonError(422, "invalid_request", QStringLiteral("Expected a JSON object with email and code."));
    const QString email = fields->at(0).trimmed();
    const std::variant<Grant, Refusal> result = _accounts.verifyOtp(email, fields->at(1));
    if (const Refusal* refusal = std::get_if<Refusal>(&result)) {
        Q_EMIT notice(QStringLiteral("E-mail code refused for %1: %2").arg(email, refusal->message));
        return jsonError(refusal->status, refusal->status == 429 ? "rate_limited" : "invalid_code", refusal->message);
    }
    const Grant& grant = std::get<Grant>(result);
    Q_EMIT notice(QStringLiteral("E-mail code accepted: %1 is signed in").arg(grant.account.email));
    json::Value body = signedInJson(grant);
    // Saves the client a membership request: it holds the object that membership() puts under the
    // same name, or null where membership() answers 404.
    body["data"] = grant.account.plan ? membershipJson(grant.account) : json::Value(nullptr);
    return jsonAnswer(200, body);
}

LocalHttpResponse DemoService::serversWithConfig(const LocalHttpRequest& request)
{
    const std::optional<QStringList> fields = textMembers(request.body, {"protocol"});
    // The match is exact, so a lower-case udp gets 422. The test of `fields` has to come first, as
    // at(0) needs a value.
    if (!fields || (fields->at(0) != u"UDP" && fields->at(0) != u"TCP"))
        return jsonError(422, "invalid_request", QStringLiteral("Expected {\"protocol\": \"UDP\"} or \"TCP\"."));
    return jsonAnswer(200, _catalogue.serversWithConfig(fields->at(0)));
}

} // namespace quindle::demo
