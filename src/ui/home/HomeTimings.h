#pragma once

#include "brand/BrandGlobe.h"
#include "finder/FinderTimings.h"
#include "widgets/ElapsedText.h"

#include <chrono>

namespace quindle {

// Every wait of the dashboard, so that tests can shorten them.
struct HomeTimings {
    // The main button stays disabled, with the label of what the press started, for this long.
    std::chrono::milliseconds buttonLock{1'000};
    // A connection attempt still connecting after this long brings the offer to find a protocol.
    std::chrono::milliseconds slowConnect{30'000};
    // Auto-connect waits this long after the dashboard opens, then looks for a selection this
    // many times, this far apart: the selection only arrives with the first server list.
    std::chrono::milliseconds autoConnectWait{1'000};
    std::chrono::milliseconds autoConnectRound{500};
    int autoConnectRounds = 10;
    // The one-time promotion of the finder waits this long, so it does not greet the user at once.
    std::chrono::milliseconds promotionWait{1'200};
    ElapsedTextTimings elapsed;
    GlobeTimings globe;
    FinderTimings finder;
};

} // namespace quindle
