#pragma once

#include "vpn/VpnStatus.h"

namespace quindle {

// The dashboard's own test of a tunnel in use: anything but disconnected, invalid and error. Wider
// than isActive(): a tunnel going down or in an unknown state still holds the list and the button.
constexpr bool isEngaged(VpnStatus status)
{
    return status != VpnStatus::disconnected && status != VpnStatus::invalid && status != VpnStatus::error;
}

} // namespace quindle
