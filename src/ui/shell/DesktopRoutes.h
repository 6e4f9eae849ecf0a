#pragma once

#include "RouteTable.h"
#include "ShellTimings.h"

namespace quindle {

// The application's route table: every route name with its screen.
RouteTable desktopRoutes(const ShellTimings& timings = {});

} // namespace quindle
