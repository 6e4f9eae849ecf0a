#pragma once

#include "VPNManager.h"
#include "core/LatestRun.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <chrono>
#include <exception>

namespace quindle {

struct Ikev2Timings {
    // How long a stop waits for the host to report the tunnel down.
    std::chrono::milliseconds stopWait{7'000};
    // How long PowerShell may take to create or update the profile.
    std::chrono::milliseconds profileLimit{25'000};
};

// The IKEv2 driver: the operating system's own IKEv2 client, dialled by the host component over the
// native VPN channel after PowerShell has made sure the Windows VPN profile "Quindle" is set up.
// Status comes only from the host's status stream, which one process-wide pump fans out to every
// driver instance; between calls the driver keeps only which call is the newest.
class VPNManagerWindowsIkev2 : public VPNManager {
    Q_OBJECT
public:
    using Timings = Ikev2Timings;

    static constexpr auto profileName = "Quindle";

    explicit VPNManagerWindowsIkev2(Timings timings = {}, QObject* parent = nullptr);
    ~VPNManagerWindowsIkev2() override;

    QCoro::Task<> startVPN(VpnServer server) override;
    QCoro::Task<> stopVPN() override;

    // Process-wide operations on the host's tunnel and kill switch; none needs a driver. The kill
    // switch calls never fail their callers, and a restore that fails in any way answers false.
    static QCoro::Task<bool> restoreConnection(bool killSwitch, QString serverIp);
    static QCoro::Task<> enableKillSwitch(QString serverIp);
    static QCoro::Task<> disableKillSwitch();

    // A host status value as a VpnStatus; exact and case-sensitive.
    static VpnStatus _parseStatus(const QVariant& value);
    // The PowerShell text that creates or updates the profile for `address`.
    static QString _profileCommand(const QString& address);
    // The EAP-MSCHAPv2 configuration of the profile, on one line.
    static QString eapConfiguration();

private:
    QCoro::Task<> _provisionProfile(QString address);
    QCoro::Task<> _provisionNativeProfile(QString address);
    QCoro::Task<> _waitForTunnelDown();
    static void _ensureStatusPump();
    // What a failure says to the user: a refused host call's message (or code), else its text.
    static QString _message(const std::exception& failure);

    Timings _timings;
    // Counts starts and stops: a start that a stop or a newer start overtook dials nothing.
    LatestRun _requests;
};

} // namespace quindle
