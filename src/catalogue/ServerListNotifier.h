#pragma once

#include "CatalogueTimings.h"
#include "ServerListState.h"
#include "core/ProviderContainer.h"
#include "core/StateHolder.h"

#include <QCoroTask>
#include <QObject>

namespace quindle {

// Holds the location list of the current transport, the favourites and the selection. Creating it
// starts a first, non-forced fetch.
class ServerListNotifier : public QObject, public StateHolder<ServerListState> {
    Q_OBJECT
public:
    using Timings = ServerListTimings;

    explicit ServerListNotifier(Timings timings = {}, QObject* parent = nullptr);

    // Rebuilds the list for the current transport. Without `force`, an empty result keeps the list
    // already shown. Fails only when the preferences fail.
    QCoro::Task<> fetchServers(bool force = false);
    QCoro::Task<> selectServer(VpnServerPtr server);
    QCoro::Task<> toggleFavorite(VpnServerPtr server);

    // Favourites first, each group in its given order.
    static QList<VpnServerPtr> _sortServers(const QList<VpnServerPtr>& servers, const QSet<QString>& favorites);
    // The same with the list's search keys following it.
    static std::shared_ptr<const LocationSearch> _sortSearchable(const LocationSearch& list,
                                                                 const QSet<QString>& favorites);

private:
    QCoro::Task<LocationSearch> _fetchUnifiedServers(QString transport);
    QCoro::Task<> startFirstFetch();

    Timings _timings;
};

extern const Provider<ServerListNotifier> serverListProvider;

} // namespace quindle
