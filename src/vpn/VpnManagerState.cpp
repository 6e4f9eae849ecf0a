/*
 * Derives a changed state by editing a copy, so the state it is called on stays as it was.
 */
#include "VpnManagerState.h"

namespace quindle {

VpnManagerState VpnManagerState::copyWith(std::optional<VpnStatus> status, std::optional<QString> log,
                                          std::optional<VpnServer> server) const
{
    VpnManagerState next = *this;
    if (status)
        next.vpnStatus = *status;
    if (log)
        next.vpnLog = std::move(*log);
    // The optional is moved whole, as it holds a value here.
    if (server)
        next.connectedServer = std::move(server);
    return next;
}

VpnManagerState VpnManagerState::withoutServer() const
{
    VpnManagerState next = *this;
    next.connectedServer.reset();
    return next;
}

} // namespace quindle
