#pragma once

#include "DeviceAuthApi.h"
#include "storage/PreferencesManager.h"
#include "storage/SecureCredentialsStore.h"

#include <QCoroTask>
#include <QDateTime>

#include <optional>

namespace quindle {

enum class WebAutoLoginOutcome { success, expired, noPlan, noToken, networkError };

// What it means on this device to be signed in. Nothing is kept in memory between operations;
// each one reads what it needs from the stores, so a new object is made for each operation.
class WebSession {
public:
    explicit WebSession(DeviceAuthTimings timings = {});

    QCoro::Task<> storeUserSession(QString accessToken, std::optional<QString> email, std::optional<qint64> userId);
    QCoro::Task<> persistMembership(Membership membership);
    QCoro::Task<> completeOtpSession(QString accessToken, std::optional<QString> email, std::optional<qint64> userId,
                                     std::optional<Membership> membership = std::nullopt);
    QCoro::Task<WebAutoLoginOutcome> tryAutoLogin();
    QCoro::Task<bool> hasFreshCachedMembership();
    QCoro::Task<> signOut();
    // Fails with a DeviceAuthException for an answer the backend should not give.
    QCoro::Task<DeleteAccountOutcome> deleteAccount();

private:
    QCoro::Task<bool> cachedMembershipIsFresh();

    DeviceAuthApi _api;
    PreferencesManager _preferences;
    SecureCredentialsStore _secrets;
};

// A membership expiry as the backend sends it: ISO 8601, local time unless it names a zone.
std::optional<QDateTime> parseMembershipExpiry(const QString& text);
bool isInForce(const std::optional<QDateTime>& expiry);

} // namespace quindle
