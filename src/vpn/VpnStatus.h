#pragma once

#include <QMetaType>
#include <QString>

namespace quindle {

// The tunnel's state. Never stored or sent as a number.
enum class VpnStatus { disconnected, connecting, connected, disconnecting, reasserting, error, invalid, unknown };

// A tunnel counts as up while it is connected, connecting or being re-established.
constexpr bool isActive(VpnStatus status)
{
    return status == VpnStatus::connected || status == VpnStatus::connecting || status == VpnStatus::reasserting;
}

// What each part of the client makes of a status, in one place, since they differ on purpose.

// The dashboard's test of a tunnel in use: anything but disconnected, invalid and error. Wider than
// isActive(): a tunnel going down or in an unknown state still holds the list and the button.
constexpr bool isEngaged(VpnStatus status)
{
    return status != VpnStatus::disconnected && status != VpnStatus::invalid && status != VpnStatus::error;
}

// The settings' test: while a tunnel is up or going down, the transport and the finder are locked.
constexpr bool isBusy(VpnStatus status)
{
    return isActive(status) || status == VpnStatus::disconnecting;
}

// Log-out and deletion stop the tunnel first, but only one that is connected or connecting.
constexpr bool stopsBeforeAccountAction(VpnStatus status)
{
    return status == VpnStatus::connected || status == VpnStatus::connecting;
}

// Whether quitting must take a tunnel down first.
constexpr bool quitStopsTunnel(VpnStatus status)
{
    return status != VpnStatus::disconnected && status != VpnStatus::error;
}

// Whether the public-address lookup is watched under this status; only then does it live.
constexpr bool watchesPublicIp(VpnStatus status)
{
    return status == VpnStatus::disconnected || status == VpnStatus::invalid;
}

// The status's name as written here ("disconnected", "connecting", ...), for logs and tests.
QString statusName(VpnStatus status);

} // namespace quindle

Q_DECLARE_METATYPE(quindle::VpnStatus)
