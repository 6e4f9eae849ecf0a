#pragma once

#include "LocationSearch.h"
#include "VpnServer.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace quindle {

// The locations usable over the current transport (favourites first), the selection and the
// favourite domains.
struct ServerListState {
    QList<VpnServerPtr> serverList;
    // Null when nothing is selected.
    VpnServerPtr selectedServer;
    QSet<QString> favoriteServers;
    // The search keys made with the list, when it came with them; only good for the list whose
    // storage it shares (LocationSearch::indexes).
    std::shared_ptr<const LocationSearch> search;

    // A value that is not given keeps the current one; a null selection counts as not given, so
    // clearing the selection takes a fresh state. A new list comes with its own keys or none.
    ServerListState copyWith(std::optional<QList<VpnServerPtr>> serverList = std::nullopt,
                             VpnServerPtr selectedServer = nullptr,
                             std::optional<QSet<QString>> favoriteServers = std::nullopt,
                             std::shared_ptr<const LocationSearch> search = nullptr) const;
    bool isFavorite(const VpnServer& server) const { return favoriteServers.contains(server.domain); }
};

} // namespace quindle
