#pragma once

#include "FinderTimings.h"

#include <QCoroTask>

namespace quindle {

// Tells whether the internet is reachable right now, through whatever route the system uses (so
// through the tunnel when one is up), by asking the connectivity-probe address for its 204.
class ProtocolFinder {
public:
    // Probes until one answers 204 or the retry window has passed; a probe that starts just before
    // the end may run on past it. Never fails.
    static QCoro::Task<bool> onlineTest(ProbeTimings timings = {});
    // One probe: true exactly when the answer's status is 204. Never fails.
    static QCoro::Task<bool> _get204(ProbeTimings timings = {});
};

} // namespace quindle
