#include "StartFailure.h"

namespace quindle {

Failure startFailure(const QString& reason)
{
    return Failure(QStringLiteral("Failed to start VPN: ") + reason);
}

} // namespace quindle
