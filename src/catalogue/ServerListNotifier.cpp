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
    return servers.first();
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

    QList<VpnServerPtr> fetched;
    try {
        fetched = co_await _fetchUnifiedServers(transport);
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("QuindleVPN: fetchServers fetch threw: ") + failureText(error));
    }
    // The answers, their parsed trees and the builder are gone now; only the records remain.
    releaseFreedMemory();
    if (!self)
        co_return;
    diagnostic(QStringLiteral("QuindleVPN: fetchServers fetched %1 servers").arg(fetched.size()));

    if (!force && fetched.isEmpty() && !state().serverList.isEmpty()) {
        diagnostic(QStringLiteral("QuindleVPN: fetchServers empty — keeping %1 cached servers")
                       .arg(state().serverList.size()));
        co_return;
    }

    PreferencesManager preferences;
    const QStringList favoriteList = co_await preferences.getFavoriteServers();
    if (!self)
        co_return;
    const QSet<QString> favorites(favoriteList.begin(), favoriteList.end());
    const QList<VpnServerPtr> sorted = _sortServers(fetched, favorites);
    setState(state().copyWith(sorted, nullptr, favorites));

    const std::optional<QString> savedDomain = co_await preferences.loadLastSelectedServer();
    if (!self)
        co_return;
    if (sorted.isEmpty())
        setState(ServerListState{{}, nullptr, favorites});
    else
        setState(state().copyWith(std::nullopt, chooseSelection(sorted, savedDomain)));
}

QCoro::Task<QList<VpnServerPtr>> ServerListNotifier::_fetchUnifiedServers(QString transport)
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
    QList<VpnServerPtr> servers = builder.serversFor(token);
    // One arg() call: the stored transport text is not ours, and a "%1" in it must stay text.
    diagnostic(QStringLiteral("QuindleVPN: unified(%1) built %2 servers from /api/servers")
                   .arg(transport, QString::number(servers.size())));
    co_return servers;
}

QCoro::Task<> ServerListNotifier::selectServer(VpnServerPtr server)
{
    if (!server)
        co_return;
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
    setState(state().copyWith(_sortServers(state().serverList, favorites), nullptr, favorites));
}

QList<VpnServerPtr> ServerListNotifier::_sortServers(const QList<VpnServerPtr>& servers, const QSet<QString>& favorites)
{
    QList<VpnServerPtr> sorted;
    sorted.reserve(servers.size());
    const auto isFavorite = [&favorites](const VpnServerPtr& server) { return favorites.contains(server->domain); };
    std::copy_if(servers.begin(), servers.end(), std::back_inserter(sorted), isFavorite);
    std::remove_copy_if(servers.begin(), servers.end(), std::back_inserter(sorted), isFavorite);
    return sorted;
}

const Provider<ServerListNotifier> serverListProvider("serverListProvider", [](ProviderContainer&) {
    return std::make_unique<ServerListNotifier>();
});

} // namespace quindle
