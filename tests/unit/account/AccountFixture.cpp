/*
 * Points the process-wide settings that account code reads (deployment addresses, secret backend,
 * preferences, sign-in base address) at local fakes for the life of one fixture, and builds the
 * JSON bodies those fakes can answer with. Because that state is global, two fixtures must not be
 * alive at once.
 */
#include "AccountFixture.h"

#include "TestSupport.h"
#include "account/DeviceAuthApi.h"
#include "core/Failure.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"

#include <QFile>

#include <nlohmann/json.hpp>

namespace quindle::test {

namespace {
// Clears both the loaded values and the file; either one left over would carry settings into the
// next test.
void forgetPreferences()
{
    PreferenceStore::instance().unload();
    QFile::remove(PreferenceStore::instance().filePath());
}
} // namespace

AccountFixture::AccountFixture()
    : secrets(std::make_shared<MemorySecretBackend>())
{
    // The backends must be running before their origins are used below; qFatal ends the process
    // otherwise.
    if (!web.start() || !api.start())
        qFatal("The fake backends could not start");
    _deployment = std::make_unique<DeploymentOverride>(
        DeploymentSettings{web.origin(), api.origin(), QStringLiteral("http://127.0.0.1:9/ip"),
                           QStringLiteral("http://127.0.0.1:9/generate_204")});
    setDefaultSecretBackend(secrets);
    forgetPreferences();
    DeviceAuthApi::activeBaseUrl() = web.origin();
}

AccountFixture::~AccountFixture()
{
    // The destructor body runs before the members go, so the deployment override is still in force
    // here.
    forgetPreferences();
    setDefaultSecretBackend(nullptr);
}

// A missing key gives nullopt, which differs from a stored empty text.
std::optional<QString> AccountFixture::secret(const char* key) const
{
    const auto found = secrets->values.constFind(QLatin1String(key));
    return found == secrets->values.cend() ? std::nullopt : std::optional<QString>(*found);
}

void AccountFixture::setSecret(const char* key, const QString& value)
{
    secrets->values.insert(QLatin1String(key), value);
}

void AccountFixture::simulateRestart()
{
    PreferenceStore::instance().unload();
    // Back to the default first; a stored address replaces it only if it is not empty. Secrets and
    // backends stay as they are.
    DeviceAuthApi::activeBaseUrl() = deployment().webOrigin;
    // What start-up does before anything signs in.
    const std::optional<QString> stored = test::await(PreferencesManager().getAuthBaseUrl());
    if (stored && !stored->isEmpty())
        DeviceAuthApi::activeBaseUrl() = *stored;
}

QString failureMessage(const std::exception_ptr& failure)
{
    // Rethrowing is the way to get at the exception's type; a null pointer falls through to the
    // empty text.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const Failure& error) {
        return error.message();
    } catch (...) {
    }
    return {};
}

json::Value membershipData()
{
    return json::Value::parse(R"({
        "id": 7,
        "status": "active",
        "expires_at": "2099-01-01T00:00:00Z",
        "product": {"name": "Quindle Annual", "vpn_profile": "standard"},
        "vpn": {
            "username": "vpnuser",
            "password": "vpn-secret",
            "trojan_token": "trojan-secret",
            "hysteria_password": "hy2-secret",
            "vless_uuid": "11111111-2222-3333-4444-555555555555"
        }
    })");
}

QByteArray membershipBody(const json::Value& data)
{
    json::Value body = json::Value::object();
    body["data"] = data;
    return json::dump(body);
}

QByteArray exchangeBody(const QString& token, const json::Value& user)
{
    json::Value body = json::Value::object();
    body["access_token"] = json::fromQString(token);
    // A null user leaves the key out instead of writing a JSON null.
    if (!user.is_null())
        body["user"] = user;
    return json::dump(body);
}

} // namespace quindle::test
