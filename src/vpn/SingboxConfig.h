#pragma once

#include "catalogue/VpnServer.h"
#include "core/Json.h"

#include <QString>

namespace quindle {

// The sing-box document for a whole-system tunnel: a TUN interface "QuindleTun", one proxy outbound
// (VLESS with Reality or Hysteria2), fake-IP DNS with queries carried through the tunnel, and the local
// controller API the driver uses to check that traffic passes. Keys keep the order they are added in,
// so the written file is the same text for the same input. `serverAddress` is the server's IP address;
// the endpoint's domain only serves as the TLS name when it has none of its own. An empty `secret`
// leaves the controller open to every local program, so the driver always passes one.
json::Value buildSingboxConfig(const StealthEndpoint& endpoint, int controllerPort, const QString& secret,
                               const QString& serverAddress);

} // namespace quindle
