/*
 * Works out which rows of the server list the sidebar shows and which server a filter selects. The
 * filter key is first turned into a Narrowing, and passes() applies it to one server, so the rows,
 * the single-server check and the selection follow the same rule. shownRows() also asks the search
 * keys, which _index() has to bring in line with the list beforehand. Only those keys and the list
 * they belong to are kept between calls; everything else is computed from the arguments.
 */
#include "SidebarFilter.h"

namespace quindle {

namespace {

enum class Narrowing { none, favorites, p2p, streaming };

Narrowing narrowingOf(const QString& filter)
{
    if (filter == filterKeys::favorites)
        return Narrowing::favorites;
    if (filter == filterKeys::p2p)
        return Narrowing::p2p;
    if (filter == filterKeys::streaming)
        return Narrowing::streaming;
    // The key for all locations lands here together with any unknown key, so neither narrows the
    // list.
    return Narrowing::none;
}

bool passes(Narrowing narrowing, const VpnServer& server, const ServerListState& state)
{
    switch (narrowing) {
    case Narrowing::none:
        return true;
    case Narrowing::favorites:
        return state.isFavorite(server);
    case Narrowing::p2p:
        return server.p2p;
    case Narrowing::streaming:
        return server.streaming;
    }
    return true;
}

} // namespace

void SidebarFilter::_index(const ServerListState& state)
{
    // A state replacement that keeps the list shares its storage; only a new or re-sorted list needs
    // new keys, and one that comes with its own needs none made.
    const QList<VpnServerPtr>& servers = state.serverList;
    // Comparing addresses is enough because _indexed holds on to its storage: no other list can
    // take that address meanwhile.
    if (servers.constData() == _indexed.constData() && servers.size() == _indexed.size())
        return;
    if (state.search && state.search->indexes(servers))
        _search = state.search;
    else if (servers != _indexed)
        _search = std::make_shared<const LocationSearch>(servers);
    _indexed = servers;
}

std::vector<qsizetype> SidebarFilter::shownRows(const ServerListState& state, const QString& filter,
                                                const QString& lowerQuery)
{
    _index(state);
    const Narrowing narrowing = narrowingOf(filter);
    std::vector<qsizetype> rows;
    rows.reserve(std::size_t(state.serverList.size()));
    for (qsizetype i = 0; i < state.serverList.size(); ++i) {
        // Rows index the full list, not the filtered one: if only the servers at 1 and 3 pass, the
        // result is {1, 3}. The cheaper filter test runs first and spares the text comparison.
        if (passes(narrowing, *state.serverList[i], state) && _search->matches(i, lowerQuery))
            rows.push_back(i);
    }
    return rows;
}

bool SidebarFilter::keeps(const QString& filter, const VpnServer& server, const ServerListState& state)
{
    return passes(narrowingOf(filter), server, state);
}

VpnServerPtr SidebarFilter::selectionFor(const QString& filter, const ServerListState& state)
{
    const Narrowing narrowing = narrowingOf(filter);
    // Choosing favorites never moves the selection, even when the selected server is not a
    // favorite.
    if (narrowing != Narrowing::p2p && narrowing != Narrowing::streaming)
        return nullptr;
    if (state.selectedServer && passes(narrowing, *state.selectedServer, state))
        return nullptr;
    for (const VpnServerPtr& server : state.serverList) {
        if (passes(narrowing, *server, state))
            return server;
    }
    return nullptr;
}

QString SidebarFilter::emptyText(const QString& filter)
{
    return filter == filterKeys::favorites ? QStringLiteral("No favorite locations yet")
                                           : QStringLiteral("No locations found");
}

std::optional<SidebarNote> SidebarFilter::note(const QString& filter)
{
    switch (narrowingOf(filter)) {
    case Narrowing::p2p:
        return SidebarNote{QStringLiteral("Only these locations allow torrents"), Icon::swapHoriz};
    case Narrowing::streaming:
        return SidebarNote{QStringLiteral("Only these locations unblock streaming"), Icon::tv};
    default:
        return std::nullopt;
    }
}

} // namespace quindle
