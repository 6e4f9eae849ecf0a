#pragma once

#include "core/Json.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <optional>
#include <variant>

namespace quindle::demo {

struct DemoTimings {
    // An authorisation code must be exchanged within this time.
    std::chrono::seconds codeLifetime{300};
    // The authorisation page must be answered within this time.
    std::chrono::seconds requestLifetime{600};
    std::chrono::seconds otpLifetime{300};
    // No more than otpStartsPerWindow codes are sent to one address within this time.
    std::chrono::seconds otpWindow{60};
    int otpStartsPerWindow = 3;
    // Wrong codes tried before the code is thrown away.
    int otpAttempts = 5;
    // How long a plan bought on the subscription page lasts.
    std::chrono::hours subscriptionLength{24 * 30};
};

struct DemoPlan {
    QString name;
    QDateTime expiresAt;
};

struct DemoAccount {
    qint64 id = 0;
    QString email;
    std::optional<DemoPlan> plan;
};

// The VPN credentials of every account with a plan; the demo's OpenVPN servers accept exactly these.
struct DemoVpnCredentials {
    QString username;
    QString password;
    QString hysteriaPassword;
    QString vlessUuid;
};
const DemoVpnCredentials& demoVpnCredentials();

inline const QString demoAccountEmail = QStringLiteral("demo@quindle.test");
inline const QString noPlanAccountEmail = QStringLiteral("noplan@quindle.test");

// What the authorisation page was opened with.
struct AuthorizeRequest {
    QString state;
    QString codeChallenge;
    QString redirectUri;
    bool freshLogin = false;
    bool registration = false;
};

// Why something the browser or the client sent is refused, in words for a person.
struct Refusal {
    int status = 400;
    QString message;
};

// The request, or why the page refuses to show it. Only a loopback address of this machine is
// accepted as the place to send the code: anywhere else would hand the code to a stranger.
std::variant<AuthorizeRequest, Refusal> readAuthorizeRequest(const QUrlQuery& query);

// The base64url SHA-256 of a verifier, without padding: what the challenge must equal.
QString challengeOf(const QString& verifier);

struct Grant {
    QString accessToken;
    DemoAccount account;
};

enum class Decision { approve, deny };

struct OtpSent {
    // Empty when there is no such account: nothing is sent, and the answer says nothing about it.
    QString code;
};

// The demo's accounts and everything issued to them: pending authorisation pages, codes, access
// tokens and e-mail codes. All of it lives in memory and is gone when the service stops.
class DemoAccounts {
public:
    explicit DemoAccounts(DemoTimings timings = {});

    QList<DemoAccount> accounts() const { return _accounts; }
    std::optional<DemoAccount> account(const QString& email) const;

    // The authorisation page was shown for `request`: the id its form sends back.
    QString openRequest(AuthorizeRequest request);
    std::optional<AuthorizeRequest> pendingRequest(const QString& id) const;
    // The answer to an authorisation page: where to send the browser (the client's loopback address
    // with a code, or with an error), or why not. `email` is the account chosen or, on the
    // registration page, the address of the new account. A request is answered once.
    std::variant<QUrl, Refusal> answerRequest(const QString& id, const QString& state, Decision decision,
                                              const QString& email);

    // A code for a verifier: an access token, or why not. A code is used once, whatever the outcome.
    std::variant<Grant, Refusal> exchange(const QString& code, const QString& verifier);
    std::optional<DemoAccount> accountForToken(const QString& accessToken) const;
    // Deletes the token's account with everything issued to it; false for an unknown token.
    bool deleteAccount(const QString& accessToken);

    std::variant<OtpSent, Refusal> startOtp(const QString& email);
    std::variant<Grant, Refusal> verifyOtp(const QString& email, const QString& code);

    // The subscription page's plan for an existing account.
    std::optional<DemoAccount> subscribe(const QString& email);

private:
    struct Pending {
        AuthorizeRequest request;
        QDateTime opened;
    };
    struct IssuedCode {
        QString challenge;
        qint64 accountId = 0;
        QDateTime issued;
        bool used = false;
        // The token this code was exchanged for: revoked if someone tries the code again.
        QString accessToken;
    };
    struct OtpCode {
        QString code;
        QDateTime issued;
        int wrongAttempts = 0;
    };

    DemoAccount* find(const QString& email);
    const DemoAccount* findById(qint64 id) const;
    Grant grant(const DemoAccount& account);
    void forgetExpired();

    DemoTimings _timings;
    QList<DemoAccount> _accounts;
    qint64 _nextId = 1001;
    QHash<QString, Pending> _pending;
    QHash<QString, IssuedCode> _codes;
    QHash<QString, qint64> _tokens;
    QHash<QString, OtpCode> _otpCodes;
    QHash<QString, QList<QDateTime>> _otpStarts;
};

// The membership answer's "data" object for an account with a plan.
json::Value membershipJson(const DemoAccount& account);
// The "user" object of a sign-in answer.
json::Value userJson(const DemoAccount& account);

} // namespace quindle::demo
