#pragma once

#include "VpnServer.h"

#include <QList>
#include <QString>

#include <array>
#include <vector>

namespace quindle {

// The sidebar's search over one location list. The searched texts (name, country code, country;
// never city or domain) are lower-cased once per list, so that a keystroke only compares. A list
// build makes them location by location while each record's texts are still in the cache, and they
// go with the list through the favourites' reordering; made from a finished list instead, every
// record and text has to be fetched from memory again, which at 100,000 locations is most of the cost.
class LocationSearch {
public:
    explicit LocationSearch(QList<VpnServerPtr> servers = {});

    void reserve(qsizetype count);
    // Adds a location at the end of the list.
    void append(VpnServerPtr server);
    // The same locations in another order: `order[i]` is the position in this list of the location
    // at `i` in `reordered`, which is that list. Only the keys' places move; the texts are shared.
    LocationSearch reordered(QList<VpnServerPtr> reordered, const std::vector<qsizetype>& order) const;

    const QList<VpnServerPtr>& servers() const { return _servers; }
    // Whether these are the keys of `list` itself (the same storage, not merely equal records).
    bool indexes(const QList<VpnServerPtr>& list) const
    {
        return list.constData() == _servers.constData() && list.size() == _servers.size();
    }

    // Whether the location at `index` stays listed. `lowerQuery` is the search text already in
    // lower case; an empty one keeps every location.
    bool matches(qsizetype index, const QString& lowerQuery) const;
    // The locations that stay listed, in list order.
    QList<VpnServerPtr> filter(const QString& lowerQuery) const;

private:
    // Where one location's lower-cased texts lie in _text, one after the other: name, country code,
    // country. All of them in one buffer, so that a keystroke reads memory in order instead of
    // chasing three allocations per location (at 100,000 locations that is what the pass costs).
    struct Keys {
        qsizetype start;
        int nameLength;
        int countryCodeLength;
        int countryLength;
    };
    // The searched texts of one location, in the order they are kept.
    using Texts = std::array<QStringView, 3>;
    void _appendKeys(const Texts& texts);

    QList<VpnServerPtr> _servers;
    QString _text;
    std::vector<Keys> _keys;
};

} // namespace quindle
