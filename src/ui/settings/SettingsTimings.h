#pragma once

#include "finder/FinderTimings.h"

namespace quindle {

// The waits the settings page starts: only the protocol finder's run. Tests shorten them.
struct SettingsTimings {
    FinderTimings finder;
};

} // namespace quindle
