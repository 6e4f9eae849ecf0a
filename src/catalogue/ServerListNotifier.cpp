#include "ServerListNotifier.h"

#include "TransportTokens.h"
#include "WindowsServerBuilder.h"
#include "app/DeploymentSettings.h"
#include "app/ProcessValues.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "core/MemoryRelease.h"
#include "storage/PreferencesManager.h"
#include "storage/SecureCredentialsStore.h"

#include <QPointer>

#include <algorithm>

namespace quindle {

namespace {

VpnServerPtr chooseSelection(const QList<VpnServerPtr>& servers, const std::optional<QString>& savedDomain)
{
    if (savedDomain) {
        const auto saved = std::find_if(servers.begin(), servers.end(),
                                        [&](const VpnServerPtr& server) { return server->domain == *savedDomain; });
        if (saved != servers.end())
            return *saved;
    }
    // Needs a non-empty list, which fetchServers makes sure of before the call. When the saved
    // domain is no longer listed, the first entry is taken, which is a favorite if the list holds
    // one.
    return servers.first();
}

// Where each location of the favourites-first list comes from: favourites first, each group in its
// given order.
std::vector<qsizetype> favoritesFirstOrder(const QList<VpnServerPtr>& servers, const QSet<QString>& favorites)
{
    std::vector<qsizetype> order;
    std::vector<qsizetype> others;
    order.reserve(std::size_t(servers.size()));
    for (qsizetype i = 0; i < servers.size(); ++i)
        (favorites.contains(servers[i]->domain) ? order : others).push_back(i);
    order.insert(order.end(), others.begin(), others.end());
    return order;
}

QList<VpnServerPtr> inOrder(const QList<VpnServerPtr>& servers, const std::vector<qsizetype>& order)
{
    QList<VpnServerPtr> sorted;
    sorted.reserve(servers.size());
    for (const qsizetype from : order)
        sorted.append(servers[from]);
    return sorted;
}

} // namespace

ServerListNotifier::ServerListNotifier(Timings timings, QObject* parent)
    : QObject(parent)
    , _timings(timings)
{
    startFirstFetch();
}

QCoro::Task<> ServerListNotifier::startFirstFetch()
{
    // Nobody awaits this one, so nothing may escape it.
    try {
        co_await fetchServers();
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("QuindleVPN: fetchServers failed: ") + failureText(error));
    }
}

QCoro::Task<> ServerListNotifier::fetchServers(bool force)
{
    QPointer self = this;
    const QString transport = WindowsVpnConfig::transport;
    diagnostic(QStringLiteral("QuindleVPN: fetchServers windows transport=") + transport);

    LocationSearch fetched;
    try {
        fetched = co_await _fetchUnifiedServers(transport);
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("QuindleVPN: fetchServers fetch threw: ") + failureText(error));
    }
    // The answers, their parsed trees and the builder are gone now; only the records remain.
    releaseFreedMemory();
    if (!self)
        co_return;
    diagnostic(QStringLiteral("QuindleVPN: fetchServers fetched %1 servers").arg(fetched.servers().size()));

    if (!force && fetched.servers().isEmpty() && !state().serverList.isEmpty()) {
        diagnostic(QStringLiteral("QuindleVPN: fetchServers empty — keeping %1 cached servers")
                       .arg(state().serverList.size()));
        co_return;
    }

    PreferencesManager preferences;
    const QStringList favoriteList = co_await preferences.getFavoriteServers();
    if (!self)
        co_return;
    const QSet<QString> favorites(favoriteList.begin(), favoriteList.end());
    const std::shared_ptr<const LocationSearch> searchable = _sortSearchable(fetched, favorites);
    const QList<VpnServerPtr> sorted = searchable->servers();
    setState(state().copyWith(sorted, nullptr, favorites, searchable));

    const std::optional<QString> savedDomain = co_await preferences.loadLastSelectedServer();
    if (!self)
        co_return;
    if (sorted.isEmpty())
        setState(ServerListState{{}, nullptr, favorites});
    else
        setState(state().copyWith(std::nullopt, chooseSelection(sorted, savedDomain)));
}

QCoro::Task<LocationSearch> ServerListNotifier::_fetchUnifiedServers(QString transport)
{
    WindowsServerBuilder builder(ApiService(deployment().apiOrigin, _timings.api), _timings.builder);
    std::optional<QString> openVpnProtocol;
    if (transport == tokens::openvpn)
        openVpnProtocol = co_await PreferencesManager().getOpenVPNProtocol();
    const QString token = tokenForTransport(transport, openVpnProtocol);
    const StealthCredentials credentials = co_await SecureCredentialsStore().readStealthCredentials();
    QSet<QString> transports;
    transports.insert(token);
    co_await builder.load(credentials.hysteria2Password, credentials.vlessUuid, std::move(transports));
    LocationSearch servers = builder.searchableFor(token);
    // One arg() call: the stored transport text is not ours, and a "%1" in it must stay text.
    diagnostic(QStringLiteral("QuindleVPN: unified(%1) built %2 servers from /api/servers")
                   .arg(transport, QString::number(servers.servers().size())));
    co_return servers;
}

QCoro::Task<> ServerListNotifier::selectServer(VpnServerPtr server)
{
    if (!server)
        co_return;
    // The selection is published before it is saved, so watchers do not wait for the write. No
    // member is used after the await, which is why no QPointer is needed here.
    setState(state().copyWith(std::nullopt, server));
    co_await PreferencesManager().saveLastSelectedServer(server->domain);
}

QCoro::Task<> ServerListNotifier::toggleFavorite(VpnServerPtr server)
{
    if (!server)
        co_return;
    QPointer self = this;
    QSet<QString> favorites = state().favoriteServers;
    PreferencesManager preferences;
    if (favorites.remove(server->domain)) {
        co_await preferences.removeFavoriteServer(server->domain);
    } else {
        favorites.insert(server->domain);
        co_await preferences.addFavoriteServer(server->domain);
    }
    if (!self)
        co_return;
    const ServerListState& current = state();
    if (current.search && current.search->indexes(current.serverList)) {
        const std::shared_ptr<const LocationSearch> searchable = _sortSearchable(*current.search, favorites);
        setState(current.copyWith(searchable->servers(), nullptr, favorites, searchable));
    } else {
        setState(current.copyWith(_sortServers(current.serverList, favorites), nullptr, favorites));
    }
}

QList<VpnServerPtr> ServerListNotifier::_sortServers(const QList<VpnServerPtr>& servers, const QSet<QString>& favorites)
{
    return inOrder(servers, favoritesFirstOrder(servers, favorites));
}

std::shared_ptr<const LocationSearch> ServerListNotifier::_sortSearchable(const LocationSearch& list,
                                                                          const QSet<QString>& favorites)
{
    const std::vector<qsizetype> order = favoritesFirstOrder(list.servers(), favorites);
    return std::make_shared<const LocationSearch>(list.reordered(inOrder(list.servers(), order), order));
}

const Provider<ServerListNotifier> serverListProvider("serverListProvider", [](ProviderContainer&) {
    return std::make_unique<ServerListNotifier>();
});

} // namespace quindle
