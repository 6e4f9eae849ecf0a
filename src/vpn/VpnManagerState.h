#pragma once

#include "VpnStatus.h"
#include "catalogue/VpnServer.h"

#include <QString>

#include <optional>

namespace quindle {

// What every screen observes of the tunnel: its status, the log shown to the user (lines joined by
// a line feed, oldest first) and the server of the current or last attempted connection.
struct VpnManagerState {
    VpnStatus vpnStatus = VpnStatus::disconnected;
    QString vpnLog;
    std::optional<VpnServer> connectedServer;

    static VpnManagerState initial() { return {}; }

    // A value that is not given keeps the current one; clearing the server is withoutServer().
    VpnManagerState copyWith(std::optional<VpnStatus> vpnStatus = std::nullopt,
                             std::optional<QString> vpnLog = std::nullopt,
                             std::optional<VpnServer> connectedServer = std::nullopt) const;
    VpnManagerState withoutServer() const;
};

} // namespace quindle
