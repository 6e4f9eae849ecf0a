#include "VPNManager.h"

namespace quindle {

VPNManager::VPNManager(QObject* parent)
    : QObject(parent)
{
}

VPNManager::~VPNManager() = default;

void VPNManager::reportStatus(VpnStatus status)
{
    QMetaObject::invokeMethod(
        this, [this, status] { Q_EMIT vpnStatus(status); }, Qt::QueuedConnection);
}

void VPNManager::reportLog(const QString& line)
{
    QMetaObject::invokeMethod(
        this, [this, line] { Q_EMIT vpnLog(line); }, Qt::QueuedConnection);
}

} // namespace quindle
