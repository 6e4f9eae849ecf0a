#include "SecureCredentialsStore.h"

namespace quindle {

namespace secretkey {
// These names identify entries that outlive the process; after a rename, a saved secret would no
// longer be found.
const auto sanctumAccessToken = QStringLiteral("sanctum_access_token");
const auto laravelUserId = QStringLiteral("laravel_user_id");
const auto vpnPassword = QStringLiteral("vpn_password_secure");
const auto trojanToken = QStringLiteral("trojan_token");
const auto hysteria2Password = QStringLiteral("hysteria2_password_secure");
const auto vlessUuid = QStringLiteral("vless_uuid_secure");
const auto forceReauth = QStringLiteral("force_reauth_next_signin");
} // namespace secretkey

// Takes the default backend once; a later setDefaultSecretBackend does not affect this object.
SecureCredentialsStore::SecureCredentialsStore()
    : SecureCredentialsStore(defaultSecretBackend())
{
}

SecureCredentialsStore::SecureCredentialsStore(std::shared_ptr<SecretBackend> backend)
    : _backend(std::move(backend))
{
}

// Both arguments are taken by value because the coroutine can suspend on the backend, and
// references to a caller's temporaries could be gone by then.
QCoro::Task<> SecureCredentialsStore::writeOrRemove(QString key, std::optional<QString> value)
{
    if (value)
        co_await _backend->write(key, *value);
    else
        co_await _backend->remove(key);
}

QCoro::Task<> SecureCredentialsStore::writeSanctumToken(QString token)
{
    return _backend->write(secretkey::sanctumAccessToken, token);
}

QCoro::Task<std::optional<QString>> SecureCredentialsStore::readSanctumToken()
{
    return _backend->read(secretkey::sanctumAccessToken);
}

QCoro::Task<> SecureCredentialsStore::deleteSanctumToken()
{
    return _backend->remove(secretkey::sanctumAccessToken);
}

QCoro::Task<> SecureCredentialsStore::writeLaravelUserId(QString id)
{
    return _backend->write(secretkey::laravelUserId, id);
}

QCoro::Task<std::optional<QString>> SecureCredentialsStore::readLaravelUserId()
{
    return _backend->read(secretkey::laravelUserId);
}

QCoro::Task<> SecureCredentialsStore::writeVpnPassword(QString password)
{
    return _backend->write(secretkey::vpnPassword, password);
}

QCoro::Task<std::optional<QString>> SecureCredentialsStore::readVpnPassword()
{
    return _backend->read(secretkey::vpnPassword);
}

QCoro::Task<> SecureCredentialsStore::writeTrojanToken(std::optional<QString> token)
{
    return writeOrRemove(secretkey::trojanToken, std::move(token));
}

QCoro::Task<> SecureCredentialsStore::writeHysteria2Password(std::optional<QString> password)
{
    return writeOrRemove(secretkey::hysteria2Password, std::move(password));
}

QCoro::Task<std::optional<QString>> SecureCredentialsStore::readHysteria2Password()
{
    return _backend->read(secretkey::hysteria2Password);
}

QCoro::Task<> SecureCredentialsStore::writeVlessUuid(std::optional<QString> uuid)
{
    return writeOrRemove(secretkey::vlessUuid, std::move(uuid));
}

QCoro::Task<std::optional<QString>> SecureCredentialsStore::readVlessUuid()
{
    return _backend->read(secretkey::vlessUuid);
}

QCoro::Task<StealthCredentials> SecureCredentialsStore::readStealthCredentials()
{
    StealthCredentials credentials;
    // The reads run one after the other, and a failure in either fails the whole call.
    credentials.vlessUuid = co_await readVlessUuid();
    credentials.hysteria2Password = co_await readHysteria2Password();
    co_return credentials;
}

QCoro::Task<> SecureCredentialsStore::setForceReauth(bool force)
{
    // Off is stored as no entry at all, so clearing the flag leaves nothing behind.
    return writeOrRemove(secretkey::forceReauth, force ? std::optional(QStringLiteral("true")) : std::nullopt);
}

QCoro::Task<bool> SecureCredentialsStore::readForceReauth()
{
    const std::optional<QString> marker = co_await _backend->read(secretkey::forceReauth);
    // A missing entry compares unequal and so reads as false, as does any text other than "true".
    co_return marker == QStringLiteral("true");
}

QCoro::Task<> SecureCredentialsStore::clearAll()
{
    // Keys go one at a time in this order, and the first failure ends the loop. The call can be
    // repeated, since removing an absent key is not an error.
    for (const QString& key : {secretkey::vpnPassword, secretkey::sanctumAccessToken, secretkey::trojanToken,
                               secretkey::hysteria2Password, secretkey::vlessUuid, secretkey::laravelUserId})
        co_await _backend->remove(key);
}

} // namespace quindle
