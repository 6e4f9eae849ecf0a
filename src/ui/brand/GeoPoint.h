#pragma once

namespace quindle {

// A place on the globe in degrees.
struct GeoPoint {
    double latitude = 0;
    double longitude = 0;

    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

} // namespace quindle
