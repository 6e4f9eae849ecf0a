#pragma once

#include "VpnServer.h"

#include <QList>
#include <QString>

#include <vector>

namespace quindle {

// The sidebar's search over one location list. The searched texts (name, country code, country;
// never city or domain) are lower-cased once per list, so that a keystroke only compares.
class LocationSearch {
public:
    explicit LocationSearch(QList<VpnServerPtr> servers = {});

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
        qsizetype nameLength;
        qsizetype countryCodeLength;
        qsizetype countryLength;
    };
    QList<VpnServerPtr> _servers;
    QString _text;
    std::vector<Keys> _keys;
};

} // namespace quindle
