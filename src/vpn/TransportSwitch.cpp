/*
 * Carries out a transport switch in a fixed order, ending any active tunnel through the old
 * manager before the process-wide transport value changes.
 */
#include "TransportSwitch.h"

#include "VPNManagerNotifier.h"
#include "app/ProcessValues.h"
#include "catalogue/ServerListNotifier.h"
#include "catalogue/TransportTokens.h"
#include "storage/PreferencesManager.h"

namespace quindle {

QCoro::Task<> applyWindowsTransport(ProviderContainer& ref, QString token, bool refetch)
{
    // Held across the stop, so an overlapping switch cannot drop the manager under it.
    const std::shared_ptr<VPNManagerNotifier> manager = ref.read(vpnManagerProvider);
    if (isActive(manager->state().vpnStatus))
        co_await manager->stopVPN();

    const TransportToken& entry = TransportTokens::orIkev2(token);
    PreferencesManager preferences;
    co_await preferences.saveVpnTransport(entry.savedTransport.toString());
    if (!entry.savedOpenVpnProtocol.isEmpty())
        co_await preferences.saveOpenVPNProtocol(entry.savedOpenVpnProtocol.toString());
    // Set only after the saves, so a failed save leaves the current transport as it was.
    WindowsVpnConfig::transport = entry.savedTransport.toString();

    // Must follow the assignment above: the provider reads the transport once, when it builds the
    // next manager.
    ref.invalidate(vpnManagerProvider);

    if (refetch) {
        const std::shared_ptr<ServerListNotifier> servers = ref.read(serverListProvider);
        co_await servers->fetchServers(true);
    }
}

QCoro::Task<> applyDesktopTransport(ProviderContainer& ref, QString token)
{
    co_await applyWindowsTransport(ref, std::move(token), false);
}

} // namespace quindle
