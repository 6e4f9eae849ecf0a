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
    struct Keys {
        QString name;
        QString countryCode;
        QString country;
    };
    QList<VpnServerPtr> _servers;
    std::vector<Keys> _keys;
};

} // namespace quindle
