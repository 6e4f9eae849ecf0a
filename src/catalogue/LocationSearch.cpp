/*
 * Filters a location list by substring, using lower-cased keys built once in the constructor. Keys
 * and servers are paired by index, so both containers must keep the same length and order.
 */
#include "LocationSearch.h"

namespace quindle {

LocationSearch::LocationSearch(QList<VpnServerPtr> servers)
    : _servers(std::move(servers))
{
    _keys.reserve(std::size_t(_servers.size()));
    // Each pointer is dereferenced here, so the list must hold no null.
    for (const VpnServerPtr& server : _servers)
        _keys.push_back({server->name.toLower(), server->countryCode.toLower(), server->country.toLower()});
}

bool LocationSearch::matches(qsizetype index, const QString& lowerQuery) const
{
    if (lowerQuery.isEmpty())
        return true;
    // Unchecked access: the index must lie within the list.
    const Keys& keys = _keys[std::size_t(index)];
    return keys.name.contains(lowerQuery) || keys.countryCode.contains(lowerQuery) || keys.country.contains(lowerQuery);
}

QList<VpnServerPtr> LocationSearch::filter(const QString& lowerQuery) const
{
    QList<VpnServerPtr> shown;
    for (qsizetype i = 0; i < _servers.size(); ++i)
        if (matches(i, lowerQuery))
            shown.append(_servers[i]);
    return shown;
}

} // namespace quindle
