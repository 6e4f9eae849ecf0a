/*
 * Keeps the web account across runs, split between the secret store and the preferences, and
 * checks it with the backend. completeOtpSession() writes a new session, tryAutoLogin() renews the
 * stored membership with the saved token, hasFreshCachedMembership() answers from the stores
 * alone, and signOut() clears them. Without a stored access token the checks report no usable
 * session, whatever else is stored. The backend address is held both in DeviceAuthApi and in the
 * preferences, so signing in by code and signing out change the two together.
 */
#include "WebSession.h"

#include "app/DeploymentSettings.h"
#include "core/Clock.h"

namespace quindle {

std::optional<QDateTime> parseMembershipExpiry(const QString& text)
{
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

bool isInForce(const std::optional<QDateTime>& expiry)
{
    // A missing expiry is not in force, and neither is one exactly equal to the current time.
    return expiry && *expiry > localNow();
}

namespace {
bool isPresent(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}
} // namespace

WebSession::WebSession(DeviceAuthTimings timings)
    : _api(timings)
{
}

QCoro::Task<> WebSession::storeUserSession(QString accessToken, std::optional<QString> email,
                                           std::optional<qint64> userId)
{
    co_await _secrets.writeSanctumToken(accessToken);
    // A missing id or an empty email is skipped rather than written, so this call leaves any
    // stored value as it was.
    if (userId)
        co_await _secrets.writeLaravelUserId(QString::number(*userId));
    if (isPresent(email))
        co_await _preferences.saveUserEmail(*email);
}

QCoro::Task<> WebSession::persistMembership(Membership membership)
{
    // The secrets go before the expiry: if writing one throws, the new expiry is not recorded and
    // cannot make the cache look fresh.
    co_await _secrets.writeVpnPassword(membership.password);
    co_await _secrets.writeTrojanToken(membership.trojanToken);
    co_await _secrets.writeHysteria2Password(membership.hysteriaPassword);
    co_await _secrets.writeVlessUuid(membership.vlessUuid);
    co_await _preferences.saveVpnUsername(membership.username);
    // The secure copy of the VPN password is the only one kept.
    co_await _preferences.clearInsecurePassword();
    co_await _preferences.saveMembershipMetadata(membership.expiresAt, membership.name, membership.vpnProfile);
    co_await _preferences.setSignInMethod(QStringLiteral("web"));
}

QCoro::Task<> WebSession::completeOtpSession(QString accessToken, std::optional<QString> email,
                                             std::optional<qint64> userId, std::optional<Membership> membership)
{
    // E-mail-code accounts are served by the backend API origin, in this run and the next ones.
    const QString apiOrigin = deployment().apiOrigin;
    DeviceAuthApi::activeBaseUrl() = apiOrigin;
    // Saved before the token, so a token stored here already has its matching origin beside it.
    co_await _preferences.setAuthBaseUrl(apiOrigin);
    co_await storeUserSession(accessToken, email, userId);
    // An account without a plan brings no membership; its session is stored all the same.
    if (membership)
        co_await persistMembership(*membership);
}

QCoro::Task<WebAutoLoginOutcome> WebSession::tryAutoLogin()
{
    std::optional<QString> token;
    try {
        token = co_await _secrets.readSanctumToken();
    } catch (const std::exception&) {
        // An unreadable store is reported like an unreachable backend, not as a missing token, so
        // it does not pass for a signed-out user.
        co_return WebAutoLoginOutcome::networkError;
    }
    if (!isPresent(token))
        co_return WebAutoLoginOutcome::noToken;
    try {
        MembershipResult result = co_await _api.fetchMembership(*token);
        switch (result.outcome) {
        case MembershipOutcome::unauthorized:
            // The backend refused the token, so it is dropped and the next attempt ends at
            // noToken. The noPlan case keeps it.
            co_await _secrets.deleteSanctumToken();
            co_return WebAutoLoginOutcome::expired;
        case MembershipOutcome::noPlan:
            co_return WebAutoLoginOutcome::noPlan;
        case MembershipOutcome::active:
            // Storing comes before the success answer; if it throws, the result is networkError
            // instead.
            co_await persistMembership(*result.data);
            co_return WebAutoLoginOutcome::success;
        }
    } catch (const std::exception&) {
    }
    co_return WebAutoLoginOutcome::networkError;
}

QCoro::Task<bool> WebSession::hasFreshCachedMembership()
{
    try {
        co_return co_await cachedMembershipIsFresh();
    } catch (const std::exception&) {
        // A store that cannot be read holds nothing fresh; the start route then asks the backend.
        co_return false;
    }
}

// Needs a token, an expiry still ahead and a VPN password, tested in that order and without asking
// the backend. Store failures are thrown from here and turned into false by
// hasFreshCachedMembership().
QCoro::Task<bool> WebSession::cachedMembershipIsFresh()
{
    const std::optional<QString> token = co_await _secrets.readSanctumToken();
    if (!isPresent(token))
        co_return false;
    const std::optional<QString> expiresAt = co_await _preferences.getMembershipExpiresAt();
    if (!expiresAt || !isInForce(parseMembershipExpiry(*expiresAt)))
        co_return false;
    const std::optional<QString> password = co_await _secrets.readVpnPassword();
    co_return isPresent(password);
}

QCoro::Task<> WebSession::signOut()
{
    co_await _secrets.clearAll();
    co_await _preferences.clearMembershipMetadata();
    co_await _preferences.clearSignInMethod();
    co_await _preferences.clearUserEmail();
    co_await _preferences.clearVpnConnectionState();
    co_await _preferences.clearAuthBaseUrl();
    // Matches the cleared preference, so requests in this run go to the web origin again after an
    // e-mail-code session had moved them to the API origin.
    DeviceAuthApi::activeBaseUrl() = deployment().webOrigin;
    // Last, so that the next browser sign-in asks for a fresh log-in even though every other
    // secret is gone.
    co_await _secrets.setForceReauth(true);
}

QCoro::Task<DeleteAccountOutcome> WebSession::deleteAccount()
{
    const std::optional<QString> token = co_await _secrets.readSanctumToken();
    if (!isPresent(token)) {
        // With no token there is no account to name to the backend, but leftovers of a session are
        // still cleared.
        co_await signOut();
        co_return DeleteAccountOutcome::unauthorized;
    }
    const DeleteAccountOutcome outcome = co_await _api.deleteAccount(*token);
    // A refused token is useless, so the local session ends as it does after a deletion. After
    // rateLimited or networkError it stays, and the user can try again.
    if (outcome == DeleteAccountOutcome::deleted || outcome == DeleteAccountOutcome::unauthorized)
        co_await signOut();
    co_return outcome;
}

} // namespace quindle
