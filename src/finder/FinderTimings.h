#pragma once

#include "catalogue/CatalogueTimings.h"
#include "core/StageLimits.h"

#include <QStringView>

#include <chrono>

namespace quindle {

using std::chrono::milliseconds;

// The limits of one connectivity probe and of the retry loop around it.
struct ProbeTimings {
    // Reaching the probe's server 4 s; opening the request, waiting for the answer and reading its
    // body 5 s each. A 204 has no body; the body's limit only keeps a portal that streams one from
    // holding the run forever.
    StageLimits stages;
    // onlineTest keeps probing for this long, pausing between probes.
    milliseconds retryWindow{8'000};
    milliseconds retryPause{1'000};
};

// How long one transport may take to come up, and how long it must then stay up.
struct TransportWindows {
    milliseconds connectWait;
    milliseconds stableFor;
};

// Every wait of a finder run. Tests shorten them.
struct FinderTimings {
    ProbeTimings probe;
    // The run reads the tunnel's status this often while it waits.
    milliseconds pollInterval{300};
    // A tunnel reading disconnected or error for this long is given up before its wait ends.
    milliseconds downGiveUp{4'000};
    milliseconds stopLimit{12'000};
    // Slower transports get longer to come up; those prone to dropping early must stay up longer.
    TransportWindows hysteria2{milliseconds(16'000), milliseconds(10'000)};
    TransportWindows vless{milliseconds(18'000), milliseconds(4'000)};
    TransportWindows openvpnTcp{milliseconds(14'000), milliseconds(4'000)};
    TransportWindows openvpnUdp{milliseconds(12'000), milliseconds(10'000)};
    TransportWindows ikev2{milliseconds(20'000), milliseconds(4'000)};
    // Loading the server data.
    ApiServiceLimits api;
    ServerBuilderTimings builder;

    // Any token that is none of the other four counts as IKEv2.
    const TransportWindows& windowsFor(QStringView token) const;
};

} // namespace quindle
