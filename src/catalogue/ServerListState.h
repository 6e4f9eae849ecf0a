#pragma once

#include "VpnServer.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace quindle {

// The locations usable over the current transport (favourites first), the selection and the
// favourite domains.
struct ServerListState {
    QList<VpnServerPtr> serverList;
    // Null when nothing is selected.
    VpnServerPtr selectedServer;
    QSet<QString> favoriteServers;

    // A value that is not given keeps the current one; a null selection counts as not given, so
    // clearing the selection takes a fresh state.
    ServerListState copyWith(std::optional<QList<VpnServerPtr>> serverList = std::nullopt,
                             VpnServerPtr selectedServer = nullptr,
                             std::optional<QSet<QString>> favoriteServers = std::nullopt) const;
    bool isFavorite(const VpnServer& server) const { return favoriteServers.contains(server.domain); }
};

} // namespace quindle
