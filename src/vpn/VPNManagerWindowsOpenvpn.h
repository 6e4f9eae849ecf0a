#pragma once

#include "OpenvpnAdapter.h"
#include "OpenvpnConfigRewrite.h"
#include "OpenvpnLayout.h"
#include "VPNManager.h"
#include "WorkFolder.h"
#include "core/LatestRun.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace quindle {

class LineReadingProcess;

// The OpenVPN transports: a child openvpn over the DCO adapter, its state read from its output and
// its end asked for through openvpn's management port. The child's configuration, credentials and
// management password live in a temporary folder of their own, readable by the user only, that goes
// with the child.
class VPNManagerWindowsOpenvpn : public VPNManager {
    Q_OBJECT
public:
    explicit VPNManagerWindowsOpenvpn(OpenvpnTimings timings = {}, QObject* parent = nullptr);
    ~VPNManagerWindowsOpenvpn() override;

    QCoro::Task<> startVPN(VpnServer server) override;
    QCoro::Task<> stopVPN() override;

private:
    QCoro::Task<> _connect(VpnServer server);
    // Steps 8 to 11 of a connection: the folder, the files and the child.
    QCoro::Task<> _launch(OpenvpnLayout layout, QString program, OpenvpnRewrite config, QString username,
                          QString password);
    void _handleLine(const QString& line);
    void _onExit(LineReadingProcess* child, int exitCode);
    QCoro::Task<> _repairAdapterAndReconnect(VpnServer server, LatestRun::Ticket start);
    QCoro::Task<bool> _sendManagementSignal();
    QCoro::Task<> _killProcess(QPointer<LineReadingProcess> child);
    void _cleanupWorkDir();
    void _log(const QString& line);
    OpenvpnAdapter _adapter(const OpenvpnLayout& layout);

    OpenvpnTimings _timings;
    QPointer<LineReadingProcess> _process;
    std::unique_ptr<WorkFolder> _workDir;
    bool _stopRequested = false;
    std::optional<QString> _mgmtPassword;
    std::optional<VpnServer> _lastServer;
    int _repairAttempts = 0;
    bool _needsAdapterRepair = false;
    // Counts startVPN calls, so that an adapter repair can tell a newer start has taken over.
    LatestRun _starts;
    // The directives the rewrite left out are told once per startVPN, not again after a repair.
    bool _reportDropped = false;
};

} // namespace quindle
