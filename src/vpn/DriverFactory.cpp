/*
 * Creates the VPN driver that serves a transport. makeDriver() first asks the one factory slot
 * that DriverFactoryOverride fills for its lifetime, and only when that is empty does it pick a
 * driver class by driverKindFor().
 */
#include "DriverFactory.h"

#include "VPNManagerWindowsIkev2.h"
#include "VPNManagerWindowsOpenvpn.h"
#include "VPNManagerWindowsStealth.h"
#include "catalogue/TransportTokens.h"

namespace quindle {

namespace {
DriverFactory& overridingFactory()
{
    // A local static is built at first use, so the slot exists whenever an override or
    // makeDriver() reaches for it.
    static DriverFactory factory;
    return factory;
}
} // namespace

DriverKind driverKindFor(const QString& transport)
{
    if (transport == tokens::openvpn)
        return DriverKind::Openvpn;
    if (transport == tokens::hysteria2 || transport == tokens::vless)
        return DriverKind::Stealth;
    return DriverKind::Ikev2;
}

std::unique_ptr<VPNManager> makeDriver(const QString& transport)
{
    if (const DriverFactory& factory = overridingFactory())
        return factory(transport);
    switch (driverKindFor(transport)) {
    case DriverKind::Openvpn:
        return std::make_unique<VPNManagerWindowsOpenvpn>();
    case DriverKind::Stealth:
        // One driver serves both stealth transports; it takes the protocol from the server's endpoint.
        return std::make_unique<VPNManagerWindowsStealth>();
    case DriverKind::Ikev2:
        // Leaves the switch for the final return, so that every path returns a driver.
        break;
    }
    return std::make_unique<VPNManagerWindowsIkev2>();
}

DriverFactoryOverride::DriverFactoryOverride(DriverFactory factory)
    : ScopedOverride(overridingFactory(), std::move(factory))
{
}

} // namespace quindle
