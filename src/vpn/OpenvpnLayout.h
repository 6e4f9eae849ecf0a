#pragma once

#include "platform/AppFolder.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quindle {

// The waits of the OpenVPN driver; tests shorten them.
struct OpenvpnTimings {
    // A new adapter is polled until the system lists it, then given a last moment.
    std::chrono::milliseconds settleInterval{750};
    int settleAttempts = 8;
    std::chrono::milliseconds settleFinal{1'000};
    // Stopping through the management port.
    std::chrono::milliseconds managementConnectLimit{2'000};
    std::chrono::milliseconds managementLinger{300};
    std::chrono::milliseconds stopWait{6'000};
    // A child asked to end (where the system can ask, see endChild) gets this long before it is
    // killed, and a killed child this long to be reported gone.
    std::chrono::milliseconds terminateGrace{2'000};
    std::chrono::milliseconds killWait{5'000};
    // Adapter and route tools that hang are given up on after this long.
    std::chrono::milliseconds toolTimeLimit{120'000};
};

// Where the OpenVPN programs are and how the tunnel is started under the platform profile in use.
// Paths are in the profile's form (backslashes under Windows), as they appear in arguments and
// messages; hostPath() turns them into this machine's form.
struct OpenvpnLayout {
    static constexpr QLatin1String adapterName{"QuindleDco"};
    static constexpr QLatin1String adapterHardwareId{"ovpn-dco"};
    static constexpr QLatin1String managementHost{"127.0.0.1"};
    static constexpr quint16 managementPort = 25340;

    PlatformProfile profile = PlatformProfile::Windows;
    QString openvpnDir;
    QString openvpnExe;
    QString tapctlExe;
    QString dcoDriverInf;

    static OpenvpnLayout current();

    // The DCO adapter, its driver and the stale-route clean-up exist only on Windows.
    bool managesAdapter() const { return profile == PlatformProfile::Windows; }

    // The openvpn program to start, in this machine's form; nothing when it cannot be found.
    std::optional<QString> findOpenvpn() const;
    // Why findOpenvpn found nothing.
    QString openvpnMissingText() const;
    // The folder openvpn runs in: the OpenVPN folder on Windows, the connection's own folder elsewhere.
    QString workingFolder(const QString& workFolder) const;

    // The command line, paths in the profile's form.
    QStringList arguments(const QString& configFile, const QString& authFile, const QString& passwordFile) const;
};

} // namespace quindle
