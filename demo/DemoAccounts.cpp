/*
 * Keeps the demo service's accounts in memory and hands out access tokens along two paths. On the
 * browser path a sign-in link is checked, parked as a pending request, answered with a redirect
 * that carries a code, and that code is exchanged together with its verifier for a token. On the
 * other path an e-mail address gets a short numeric code that is verified directly. Both end in
 * `grant`, and `accountForToken` leads from a token back to its account. Codes and tokens refer to
 * accounts by id, so removing an account also means clearing those tables.
 */
#include "DemoAccounts.h"

#include "core/Clock.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quindle::demo {

namespace {

// The authorisation page can be opened by anything that reaches the web origin; past this many
// unanswered pages the oldest are forgotten.
constexpr qsizetype maxPendingRequests = 256;
// Codes are remembered this many lifetimes after they were issued, so that a code tried again is
// recognised as reused rather than unknown.
constexpr int codeMemoryLifetimes = 12;

const QString alphanumerics = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");

// Used for request ids, authorization codes and access tokens, where knowing the text is what
// grants access; hence the system generator rather than a seeded one. With 62 possible characters,
// each adds almost 6 bits, so 32 characters give about 190.
QString randomText(int length)
{
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i)
        text += alphanumerics.at(int(QRandomGenerator::system()->bounded(quint32(alphanumerics.size()))));
    return text;
}

// The result is text because leading zeros count: 004217 is a full six-digit code.
QString randomDigits(int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(u'0' + int(QRandomGenerator::system()->bounded(10u)));
    return text;
}

// Compares against ASCII ranges, since `QChar::isLetterOrNumber` would let in letters of other
// scripts. Empty text passes, so callers check the length as well.
bool consistsOf(const QString& text, const QString& allowedExtra)
{
    return std::all_of(text.cbegin(), text.cend(), [&](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
               allowedExtra.contains(c);
    });
}

// A verifier as RFC 7636 allows it: 43 to 128 unreserved characters.
bool isVerifier(const QString& verifier)
{
    return verifier.size() >= 43 && verifier.size() <= 128 && consistsOf(verifier, QStringLiteral("-._~"));
}

// Where a desktop client may receive its code: its own loopback server, nothing else.
bool isLoopbackRedirect(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"http" && url.host() == u"127.0.0.1" && url.port() > 0 &&
           url.path() == u"/callback" && !url.hasQuery() && !url.hasFragment() && url.userInfo().isEmpty();
}

// Addresses are compared in this form, so anything stored as a key or in an account must have gone
// through it or already look like it.
QString normalisedEmail(const QString& email)
{
    return email.trimmed().toLower();
}

bool isEmail(const QString& email)
{
    // A check of shape only: `a@b` passes, `@b` and `a@` do not.
    const qsizetype at = email.indexOf(u'@');
    return at > 0 && at < email.size() - 1 && email.size() <= 254 &&
           std::none_of(email.cbegin(), email.cend(), [](QChar c) { return c.isSpace() || c < u' '; });
}

QUrl withQuery(const QString& address, const QList<QPair<QString, QString>>& parameters)
{
    QByteArray query;
    for (const auto& [name, value] : parameters) {
        if (!query.isEmpty())
            query += '&';
        // Names and values are encoded separately, so a client's state of `a&b=c` travels as
        // `a%26b%3Dc` and comes back as one value instead of splitting into two parameters.
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    QUrl url(address);
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

// The comparison is strict: with an age of 60 seconds, something from 12:00:00 still counts as
// current at exactly 12:01:00.
bool olderThan(const QDateTime& moment, std::chrono::seconds age)
{
    return moment.addSecs(age.count()) < localNow();
}

Refusal invalidGrant(const QString& message)
{
    return {400, message};
}

} // namespace

// One set of credentials serves all accounts. It is built on the first call and lives until the
// program ends, so the reference may be kept.
const DemoVpnCredentials& demoVpnCredentials()
{
    static const DemoVpnCredentials credentials{
        QStringLiteral("quindle-demo"),
        QStringLiteral("open-sesame-4711"),
        QStringLiteral("demo-hysteria-password"),
        QStringLiteral("8f0d3c4e-5a6b-4c7d-9e8f-0a1b2c3d4e5f"),
    };
    return credentials;
}

std::variant<AuthorizeRequest, Refusal> readAuthorizeRequest(const QUrlQuery& query)
{
    const auto value = [&query](const char* name) {
        // A missing parameter reads as empty text, so it fails the checks below without a separate
        // test for presence.
        return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    };
    if (value("client") != u"desktop")
        return Refusal{400, QStringLiteral("This sign-in link does not come from the Quindle desktop client.")};
    if (value("code_challenge_method") != u"S256")
        return Refusal{400, QStringLiteral("The sign-in link asks for a code challenge method other than S256.")};
    const QString challenge = value("code_challenge");
    // A SHA-256 hash has 32 bytes, or 256 bits; at 6 bits per base64url character that makes 43
    // characters without padding.
    if (challenge.size() != 43 || !consistsOf(challenge, QStringLiteral("-_")))
        return Refusal{400, QStringLiteral("The sign-in link carries no valid code challenge.")};
    const QString state = value("state");
    if (state.isEmpty() || state.size() > 512)
        return Refusal{400, QStringLiteral("The sign-in link carries no valid state.")};
    const QString redirect = value("redirect_uri");
    // Checked before the request is stored, because both approval and denial later send the
    // browser to this address.
    if (!isLoopbackRedirect(redirect))
        return Refusal{400, QStringLiteral("The sign-in link would send the code somewhere other than a Quindle "
                                           "client on this computer.")};
    // The last two parameters are optional: absent or with another value, they become false.
    return AuthorizeRequest{state, challenge, redirect, value("prompt") == u"login",
                            value("screen_hint") == u"register"};
}

// Must produce exactly the form the client sent, the URL alphabet without trailing `=`, because
// `exchange` compares the two as text.
QString challengeOf(const QString& verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

DemoAccounts::DemoAccounts(DemoTimings timings)
    : _timings(timings)
{
    const QDateTime now = localNow();
    // Starts with one account that has a year of Premium and one without a plan. Their addresses
    // are stored as written, while lookups use the normalised form, so both constants must be
    // trimmed and lower case.
    _accounts = {
        {_nextId++, demoAccountEmail, DemoPlan{QStringLiteral("Premium"), now.addDays(365)}},
        {_nextId++, noPlanAccountEmail, std::nullopt},
    };
}

// Returns a copy, which stays valid whatever later happens to the list.
std::optional<DemoAccount> DemoAccounts::account(const QString& email) const
{
    const QString wanted = normalisedEmail(email);
    for (const DemoAccount& account : _accounts)
        if (account.email == wanted)
            return account;
    return std::nullopt;
}

// The pointer leads into `_accounts`; appending or removing an account can invalidate it, so it is
// for immediate use only.
DemoAccount* DemoAccounts::find(const QString& email)
{
    const QString wanted = normalisedEmail(email);
    for (DemoAccount& account : _accounts)
        if (account.email == wanted)
            return &account;
    return nullptr;
}

const DemoAccount* DemoAccounts::findById(qint64 id) const
{
    for (const DemoAccount& account : _accounts)
        if (account.id == id)
            return &account;
    return nullptr;
}

// Runs whenever a request is opened or a code is exchanged; there is no timer. Readers in between
// therefore check ages themselves.
void DemoAccounts::forgetExpired()
{
    _pending.removeIf([this](const auto& entry) { return olderThan(entry.value().opened, _timings.requestLifetime); });
    _codes.removeIf([this](const auto& entry) {
        return olderThan(entry.value().issued, _timings.codeLifetime * codeMemoryLifetimes);
    });
    // Expired requests are gone by now, so live ones are dropped only when there are still too
    // many. The loop stops at 255 at most, which leaves room for the one `openRequest` adds next.
    while (_pending.size() >= maxPendingRequests) {
        auto oldest = std::min_element(_pending.begin(), _pending.end(),
                                       [](const Pending& a, const Pending& b) { return a.opened < b.opened; });
        _pending.erase(oldest);
    }
}

QString DemoAccounts::openRequest(AuthorizeRequest request)
{
    forgetExpired();
    const QString id = randomText(32);
    _pending.insert(id, Pending{std::move(request), localNow()});
    return id;
}

std::optional<AuthorizeRequest> DemoAccounts::pendingRequest(const QString& id) const
{
    const auto found = _pending.constFind(id);
    // An expired request may still be in the table, since this const method cannot purge it; the
    // age test makes it look absent.
    if (found == _pending.cend() || olderThan(found->opened, _timings.requestLifetime))
        return std::nullopt;
    return found->request;
}

std::variant<QUrl, Refusal> DemoAccounts::answerRequest(const QString& id, const QString& state, Decision decision,
                                                        const QString& email)
{
    // This is a copy, so its fields remain usable after the entry is removed from `_pending`
    // below.
    const std::optional<AuthorizeRequest> request = pendingRequest(id);
    if (!request)
        return Refusal{400, QStringLiteral("This sign-in request has expired or has been answered already. Start "
                                           "the sign-in again in Quindle.")};
    // A forged answer must not use up the real request, so it is checked before anything changes.
    if (state != request->state)
        return Refusal{400, QStringLiteral("This answer does not belong to the sign-in request it names.")};
    // A denial needs no account. It uses up the request and returns the state, by which the client
    // recognises its own sign-in.
    if (decision == Decision::deny) {
        _pending.remove(id);
        return withQuery(request->redirectUri, {{QStringLiteral("error"), QStringLiteral("access_denied")},
                                                {QStringLiteral("state"), state}});
    }

    const QString address = normalisedEmail(email);
    const DemoAccount* account = find(address);
    // The refusals in this block and the next leave the request pending, so the user can correct
    // the address and answer again.
    if (request->registration) {
        if (!isEmail(address))
            return Refusal{422, QStringLiteral("Enter a valid e-mail address.")};
        if (account)
            return Refusal{409, QStringLiteral("An account with this e-mail address exists already. Go back and "
                                               "sign in instead.")};
        _accounts.append({_nextId++, address, std::nullopt});
        // Taken only after the append, which may have moved the whole list. The new account has no
        // plan until `subscribe` gives it one.
        account = &_accounts.last();
    } else if (!account) {
        return Refusal{400, QStringLiteral("There is no account with this e-mail address.")};
    }

    // All checks have passed, so the request is used up here; a second answer with the same id is
    // told that it has expired or been answered.
    _pending.remove(id);
    const QString code = randomText(43);
    // Stores the id rather than the pointer, because the account list can change before the code
    // is exchanged.
    _codes.insert(code, IssuedCode{request->codeChallenge, account->id, localNow()});
    return withQuery(request->redirectUri, {{QStringLiteral("code"), code}, {QStringLiteral("state"), state}});
}

// Adds a token without touching earlier ones, so an account can be signed in on several clients at
// once.
Grant DemoAccounts::grant(const DemoAccount& account)
{
    const QString token = randomText(48);
    _tokens.insert(token, account.id);
    return Grant{token, account};
}

std::variant<Grant, Refusal> DemoAccounts::exchange(const QString& code, const QString& verifier)
{
    forgetExpired();
    if (code.isEmpty() || verifier.isEmpty())
        return invalidGrant(QStringLiteral("The request needs a code and a code verifier."));
    const auto found = _codes.find(code);
    if (found == _codes.end())
        return invalidGrant(QStringLiteral("Unknown authorization code."));
    // The reference stays valid through the call to `grant`, which inserts into `_tokens` and not
    // into `_codes`.
    IssuedCode& issued = *found;
    // Comes before the expiry test, so a replayed code still revokes its token after the code's
    // own lifetime, for as long as the code is remembered.
    if (issued.used) {
        // Someone else may have the code: whatever it was exchanged for stops working too.
        _tokens.remove(issued.accessToken);
        return invalidGrant(QStringLiteral("The authorization code has been used already."));
    }
    // Set before the remaining checks, so one attempt is all a code gets: a wrong verifier uses it
    // up, and nobody can try verifiers in turn.
    issued.used = true;
    if (olderThan(issued.issued, _timings.codeLifetime))
        return invalidGrant(QStringLiteral("The authorization code has expired."));
    if (!isVerifier(verifier) || challengeOf(verifier) != issued.challenge)
        return invalidGrant(QStringLiteral("The code verifier does not match the code challenge."));
    const DemoAccount* account = findById(issued.accountId);
    if (!account)
        return invalidGrant(QStringLiteral("The account no longer exists."));
    Grant granted = grant(*account);
    // Recorded so that the reuse branch above knows which token to revoke.
    issued.accessToken = granted.accessToken;
    return granted;
}

std::optional<DemoAccount> DemoAccounts::accountForToken(const QString& accessToken) const
{
    const auto found = _tokens.constFind(accessToken);
    if (found == _tokens.cend())
        return std::nullopt;
    const DemoAccount* account = findById(*found);
    return account ? std::optional(*account) : std::nullopt;
}

bool DemoAccounts::deleteAccount(const QString& accessToken)
{
    // A copy is needed here: its e-mail address is read again after the account has been removed
    // from the list.
    const std::optional<DemoAccount> account = accountForToken(accessToken);
    if (!account)
        return false;
    const qint64 id = account->id;
    _accounts.removeIf([id](const DemoAccount& candidate) { return candidate.id == id; });
    // Removal goes by value, since several tokens can belong to one account; unused codes go too,
    // so that none outlives the account.
    _tokens.removeIf([id](const auto& entry) { return entry.value() == id; });
    _codes.removeIf([id](const auto& entry) { return entry.value().accountId == id; });
    _otpCodes.remove(account->email);
    return true;
}

std::variant<OtpSent, Refusal> DemoAccounts::startOtp(const QString& email)
{
    const QString address = normalisedEmail(email);
    if (!isEmail(address))
        return Refusal{422, QStringLiteral("Enter a valid e-mail address.")};
    // Creates an empty list on the first request for an address. Dropping the old starts each time
    // makes the window slide instead of resetting at fixed moments.
    QList<QDateTime>& starts = _otpStarts[address];
    starts.removeIf([this](const QDateTime& moment) { return olderThan(moment, _timings.otpWindow); });
    if (starts.size() >= _timings.otpStartsPerWindow)
        return Refusal{429, QStringLiteral("Too many codes requested; wait a minute.")};
    // Counted before the account lookup, so requests for unknown addresses run into the same
    // limit.
    starts.append(localNow());
    // An unknown address also gets a success, only without a code inside; nothing is stored, and
    // `verifyOtp` will refuse whatever is entered.
    if (!find(address))
        return OtpSent{};
    const QString code = randomDigits(6);
    // Replaces an earlier code for the address, so only the latest one works, with its own count
    // of wrong attempts.
    _otpCodes.insert(address, OtpCode{code, localNow()});
    return OtpSent{code};
}

std::variant<Grant, Refusal> DemoAccounts::verifyOtp(const QString& email, const QString& code)
{
    const QString address = normalisedEmail(email);
    // The same refusal covers a missing, an expired and a wrong code, so the answer does not tell
    // which it was.
    const Refusal badCode{401, QStringLiteral("That code is invalid or expired.")};
    const auto found = _otpCodes.find(address);
    if (found == _otpCodes.end())
        return badCode;
    if (olderThan(found->issued, _timings.otpLifetime)) {
        _otpCodes.erase(found);
        return badCode;
    }
    if (found->code != code.trimmed()) {
        // The count is raised before it is compared: with a limit of 5, the first four wrong codes
        // return 401 and the fifth discards the code and returns 429. After that even the right
        // code is refused.
        if (++found->wrongAttempts < _timings.otpAttempts)
            return badCode;
        _otpCodes.erase(found);
        return Refusal{429, QStringLiteral("Too many wrong codes; request a new one.")};
    }
    // Erased before the token is granted, so a code signs in once.
    _otpCodes.erase(found);
    const DemoAccount* account = find(address);
    if (!account)
        return badCode;
    return grant(*account);
}

std::optional<DemoAccount> DemoAccounts::subscribe(const QString& email)
{
    DemoAccount* account = find(email);
    if (!account)
        return std::nullopt;
    // The new plan replaces the old one and runs from now; time left on the old plan is not added.
    // `addSecs` takes whole seconds, hence the cast.
    account->plan = DemoPlan{
        QStringLiteral("Premium"),
        localNow().addSecs(std::chrono::duration_cast<std::chrono::seconds>(_timings.subscriptionLength).count())};
    return *account;
}

json::Value membershipJson(const DemoAccount& account)
{
    const DemoVpnCredentials& vpn = demoVpnCredentials();
    // The caller must make sure that the account has a plan, because the optional is dereferenced
    // without a test.
    const DemoPlan& plan = *account.plan;
    json::Value data = json::Value::object();
    data["id"] = account.id;
    // Worked out at each call, so a plan turns from active to expired with no stored change; at
    // the exact moment of expiry it is already expired.
    data["status"] = plan.expiresAt > localNow() ? "active" : "expired";
    // Converted to UTC so that the text ends in `Z` and means the same moment in any time zone.
    data["expires_at"] = json::fromQString(plan.expiresAt.toUTC().toString(Qt::ISODate));
    data["product"] = {{"name", json::fromQString(plan.name)}, {"vpn_profile", "demo"}};
    data["vpn"] = {
        {"username", json::fromQString(vpn.username)},
        {"password", json::fromQString(vpn.password)},
        {"trojan_token", nullptr},
        {"hysteria_password", json::fromQString(vpn.hysteriaPassword)},
        {"vless_uuid", json::fromQString(vpn.vlessUuid)},
    };
    return data;
}

json::Value userJson(const DemoAccount& account)
{
    return {{"id", account.id}, {"email", json::fromQString(account.email)}};
}

} // namespace quindle::demo
