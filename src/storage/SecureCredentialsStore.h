#pragma once

#include "SecretBackend.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace quindle {

struct StealthCredentials {
    std::optional<QString> hysteria2Password;
    std::optional<QString> vlessUuid;
};

// The gateway to the secrets kept between runs. It caches nothing: every read asks the store.
class SecureCredentialsStore {
public:
    SecureCredentialsStore();
    explicit SecureCredentialsStore(std::shared_ptr<SecretBackend> backend);

    QCoro::Task<> writeSanctumToken(QString token);
    QCoro::Task<std::optional<QString>> readSanctumToken();
    QCoro::Task<> deleteSanctumToken();
    QCoro::Task<> writeLaravelUserId(QString id);
    QCoro::Task<std::optional<QString>> readLaravelUserId();
    QCoro::Task<> writeVpnPassword(QString password);
    QCoro::Task<std::optional<QString>> readVpnPassword();
    // The next three remove their key when given nothing.
    QCoro::Task<> writeTrojanToken(std::optional<QString> token);
    QCoro::Task<> writeHysteria2Password(std::optional<QString> password);
    QCoro::Task<std::optional<QString>> readHysteria2Password();
    QCoro::Task<> writeVlessUuid(std::optional<QString> uuid);
    QCoro::Task<std::optional<QString>> readVlessUuid();
    QCoro::Task<StealthCredentials> readStealthCredentials();
    QCoro::Task<> setForceReauth(bool force);
    QCoro::Task<bool> readForceReauth();
    // Removes every secret of the account; the force-reauth marker stays.
    QCoro::Task<> clearAll();

private:
    QCoro::Task<> writeOrRemove(QString key, std::optional<QString> value);

    std::shared_ptr<SecretBackend> _backend;
};

} // namespace quindle
