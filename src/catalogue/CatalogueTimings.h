#pragma once

#include <QtGlobal>

#include <chrono>

// The limits of the catalogue's fetches stand apart from the classes that fetch, so that the timing
// structs of the finder and the screens, which hold them, stay light.
namespace quindle {

struct ApiServiceLimits {
    std::chrono::milliseconds requestLimit{12'000};
    // A list of thousands of locations with their OpenVPN files runs to tens of megabytes;
    // anything far beyond that is not a list we can use.
    qint64 maxBodyBytes = 64 * 1024 * 1024;
};

struct ServerBuilderTimings {
    std::chrono::milliseconds generalListLimit{20'000};
    std::chrono::milliseconds configListLimit{20'000};
};

struct ServerListTimings {
    ApiServiceLimits api;
    ServerBuilderTimings builder;
};

} // namespace quindle
