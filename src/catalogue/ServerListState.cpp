#include "ServerListState.h"

namespace quindle {

ServerListState ServerListState::copyWith(std::optional<QList<VpnServerPtr>> serverList, VpnServerPtr selectedServer,
                                          std::optional<QSet<QString>> favoriteServers,
                                          std::shared_ptr<const LocationSearch> search) const
{
    ServerListState next = *this;
    if (serverList) {
        next.serverList = std::move(*serverList);
        next.search = std::move(search);
    }
    if (selectedServer)
        next.selectedServer = std::move(selectedServer);
    if (favoriteServers)
        next.favoriteServers = std::move(*favoriteServers);
    return next;
}

} // namespace quindle
