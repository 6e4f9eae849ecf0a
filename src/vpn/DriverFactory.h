#pragma once

#include "VPNManager.h"
#include "core/ScopedOverride.h"

#include <QString>

#include <functional>
#include <memory>

namespace quindle {

// Which driver family serves a current-transport value.
enum class DriverKind { Openvpn, Stealth, Ikev2 };

// "openvpn" is OpenVPN, "hysteria2" and "vless" share the stealth driver, anything else is IKEv2.
DriverKind driverKindFor(const QString& transport);

using DriverFactory = std::function<std::unique_ptr<VPNManager>(const QString& transport)>;

// A new driver for the transport: the real one, unless a test has put its own factory in place.
std::unique_ptr<VPNManager> makeDriver(const QString& transport);

// Makes drivers with `factory` until destroyed.
class DriverFactoryOverride : public ScopedOverride<DriverFactory> {
public:
    explicit DriverFactoryOverride(DriverFactory factory);
};

} // namespace quindle
