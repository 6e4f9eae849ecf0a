#pragma once

#include "GeoPoint.h"

#include <QString>

#include <optional>

namespace quindle {

struct VpnServer;

// Where a server sits on the globe: its own coordinates when valid, else a known city, else the
// centre of its country.
class TvPlaces {
public:
    static std::optional<GeoPoint> forServer(const VpnServer& server);
    static std::optional<GeoPoint> locate(const QString& city, const QString& countryCode);
    // The lookup key of a city name: trimmed, lower case, accents removed.
    static QString _key(const QString& text);
};

} // namespace quindle
