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

// The status's name as written here ("disconnected", "connecting", ...), for logs and tests.
QString statusName(VpnStatus status);

} // namespace quindle

Q_DECLARE_METATYPE(quindle::VpnStatus)
