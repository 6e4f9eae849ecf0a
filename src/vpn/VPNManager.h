#pragma once

#include "VpnStatus.h"
#include "catalogue/VpnServer.h"

#include <QCoroTask>
#include <QObject>

namespace quindle {

// The contract every tunnel driver keeps. startVPN completes once the tunnel has been handed over
// (not when it is connected) and fails with a Failure when it cannot begin at all; everything after
// that arrives as status events and log lines.
//
// The two broadcast streams (getVPNStatus and getVPNLog) are the signals vpnStatus and vpnLog.
// Any number of listeners may connect. Drivers emit them only through reportStatus / reportLog,
// which post the event to the event loop, so a listener always hears it after the reporting code
// has run on.
class VPNManager : public QObject {
    Q_OBJECT
public:
    explicit VPNManager(QObject* parent = nullptr);
    ~VPNManager() override;

    virtual QCoro::Task<> startVPN(VpnServer server) = 0;
    virtual QCoro::Task<> stopVPN() = 0;

Q_SIGNALS:
    void vpnStatus(quindle::VpnStatus status);
    void vpnLog(const QString& line);

protected:
    void reportStatus(VpnStatus status);
    void reportLog(const QString& line);
};

} // namespace quindle
