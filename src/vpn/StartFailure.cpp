/*
 * Words the failures that stop a VPN start and takes the bare reason back out of any standard
 * exception.
 */
#include "StartFailure.h"

namespace quindle {

Failure startFailure(const QString& reason)
{
    return Failure(QStringLiteral("Failed to start VPN: ") + reason);
}

QString failureReason(const std::exception& error)
{
    if (const auto* failure = dynamic_cast<const Failure*>(&error))
        return failure->message();
    return QString::fromUtf8(error.what());
}

} // namespace quindle
