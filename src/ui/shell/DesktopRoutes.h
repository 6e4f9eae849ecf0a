#pragma once

#include "ShellTimings.h"
#include "navigation/RouteTable.h"

namespace quindle {

// The application's route table: every route name with its screen.
RouteTable desktopRoutes(const ShellTimings& timings = {});

} // namespace quindle
