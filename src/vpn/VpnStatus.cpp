/*
 * Turns a tunnel status into fixed text through one switch.
 */
#include "VpnStatus.h"

namespace quindle {

QString statusName(VpnStatus status)
{
    // There is no default label, so compilers that check enum switches can report a status added
    // without a case.
    switch (status) {
    case VpnStatus::disconnected:
        return QStringLiteral("disconnected");
    case VpnStatus::connecting:
        return QStringLiteral("connecting");
    case VpnStatus::connected:
        return QStringLiteral("connected");
    case VpnStatus::disconnecting:
        return QStringLiteral("disconnecting");
    case VpnStatus::reasserting:
        return QStringLiteral("reasserting");
    case VpnStatus::error:
        return QStringLiteral("error");
    case VpnStatus::invalid:
        return QStringLiteral("invalid");
    case VpnStatus::unknown:
        break;
    }
    // Also reached by a value outside the enumerators, such as a cast number.
    return QStringLiteral("unknown");
}

} // namespace quindle
