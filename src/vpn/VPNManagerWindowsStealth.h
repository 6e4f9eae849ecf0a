#pragma once

#include "SingboxController.h"
#include "SingboxHost.h"
#include "VPNManager.h"
#include "WorkFolder.h"
#include "core/LatestRun.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <memory>

namespace quindle {

class LineReadingProcess;

// The driver of the two stealth transports, VLESS with Reality and Hysteria2: it runs sing-box with
// a whole-system TUN configuration and reports `connected` only once sing-box's controller has
// measured a real request through the proxy.
class VPNManagerWindowsStealth : public VPNManager {
    Q_OBJECT
public:
    struct Timings {
        std::chrono::milliseconds tunGoneLimit{6'000};
        std::chrono::milliseconds tunGonePoll{350};
        // How long the controller may take to come up before the tunnel counts as connected unchecked.
        std::chrono::milliseconds controllerPhase{4'000};
        std::chrono::milliseconds versionTimeout{1'000};
        std::chrono::milliseconds versionRetry{250};
        std::chrono::milliseconds vlessTrafficPhase{8'000};
        std::chrono::milliseconds hysteria2TrafficPhase{6'000};
        std::chrono::milliseconds delayRetry{300};
        // Added to a delay request's own timeout to bound the whole request.
        std::chrono::milliseconds delayGrace{2'000};
        std::chrono::milliseconds controllerConnectLimit{2'000};
        // For taskkill, netsh and route.
        std::chrono::milliseconds helperLimit{15'000};
        // How long an ended child gets to go before it is killed outright.
        std::chrono::milliseconds killGrace{3'000};
    };

    explicit VPNManagerWindowsStealth(QObject* parent = nullptr);
    explicit VPNManagerWindowsStealth(Timings timings, QObject* parent = nullptr);
    ~VPNManagerWindowsStealth() override;

    QCoro::Task<> startVPN(VpnServer server) override;
    QCoro::Task<> stopVPN() override;

    // Makes every later start use this controller port instead of a drawn one (0: draw again), so
    // that a stand-in controller can be reached.
    void pinControllerPort(int port) { _pinnedControllerPort = port; }

private:
    QCoro::Task<> _cleanUpBeforeLaunch(SingboxHost host);
    QCoro::Task<> _waitForTunGone(SingboxHost host);
    QCoro::Task<> _launch(SingboxHost host, StealthEndpoint endpoint, QString serverAddress, LatestRun::Ticket launch);
    [[noreturn]] void _launchFailed(const QString& folder, const QString& reason);
    LineReadingProcess* _newChild(const QString& folder);
    QCoro::Task<> _confirmConnectivity(QPointer<LineReadingProcess> child, StealthProtocol protocol);
    QCoro::Task<bool> _controllerComesUp(QPointer<LineReadingProcess> child);
    SingboxController _controller() const;
    QCoro::Task<> _pause(std::chrono::milliseconds delay);
    bool _abandoned(const QPointer<LineReadingProcess>& child) const;
    void _settleConnected(const QPointer<LineReadingProcess>& child);
    void _settleBlocked(const QPointer<LineReadingProcess>& child);
    void _settleFailure(const QString& line);
    void _handleLine(LineReadingProcess* child, const QString& line);
    void _surfaceError(const QString& cleaned);
    void _onExited(LineReadingProcess* child, int exitCode);
    QString _exitLine(int exitCode) const;
    QCoro::Task<> _killProcess();
    void _removeWorkFolder(const QString& folder);
    void _drawController();
    void _log(const QString& line) { reportLog(line); }

    Timings _timings;
    QPointer<LineReadingProcess> _process;
    QString _workDir;
    // Every folder made and not yet removed, by path: the current child's and those of children on
    // their way out.
    std::map<QString, std::unique_ptr<WorkFolder>> _folders;
    bool _stopRequested = false;
    QStringList _recentLines;
    QSet<QString> _surfacedErrors;
    int _controllerPort = 0;
    QString _controllerSecret;
    bool _settled = false;
    bool _launching = false;
    // Counts starts, so that a start overtaken by a newer one gives up instead of adding a second child
    // or reporting on the newer one's behalf.
    LatestRun _launches;
    int _pinnedControllerPort = 0;
};

} // namespace quindle
