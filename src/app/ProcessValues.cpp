/*
 * Holds values shared by the whole process: the transport name, the sign-in origin and the
 * provider of the selected page.
 */
#include "ProcessValues.h"

#include "DeploymentSettings.h"
#include "storage/PreferencesManager.h"

namespace quindle {

// OpenVPN runs on every platform the client is built for.
QString WindowsVpnConfig::transport = QStringLiteral("openvpn");

QCoro::Task<> WindowsVpnConfig::warm()
{
    // A missing or empty saved value leaves the default in place.
    const std::optional<QString> saved = co_await PreferencesManager().getVpnTransport();
    if (saved && !saved->isEmpty())
        transport = *saved;
}

QString& activeSignInBaseUrl()
{
    // Copied on the first call; a later DeploymentOverride does not change it.
    static QString address = deployment().webOrigin;
    return address;
}

const Provider<NavIndex> navIndexProvider("navIndexProvider",
                                          [](ProviderContainer&) { return std::make_unique<NavIndex>(0); });

} // namespace quindle
