#pragma once

#include "VPNManager.h"
#include "VpnManagerState.h"
#include "core/LatestRun.h"
#include "core/ProviderContainer.h"
#include "core/StateHolder.h"
#include "storage/PreferencesManager.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace quindle {

// The one way the rest of the client brings a tunnel up or down. It owns one driver for its whole
// life, turns the driver's events into state, keeps the process-wide session log, records the
// connection for the next start and, on IKEv2, re-attaches to a tunnel that outlived the last run.
// Its operations never fail: every failure becomes state.
class VPNManagerNotifier : public QObject, public StateHolder<VpnManagerState> {
    Q_OBJECT
public:
    static constexpr qsizetype maxLogLines = 300;

    explicit VPNManagerNotifier(std::unique_ptr<VPNManager> driver, QObject* parent = nullptr);
    ~VPNManagerNotifier() override;

    QCoro::Task<> startVPN(VpnServer server);
    QCoro::Task<> stopVPN();

    // Whether the tunnel going down now was asked for, by whoever called stopVPN (a button, the tray,
    // a log-out, a transport switch), so that nobody takes it for a lost connection. It holds from
    // the stop until the next start, or until the tunnel is up again with no stop under way.
    bool stopRequested() const { return _stopRequested; }

    // The lines every notifier of this process has logged, oldest first.
    static const QStringList& sessionLog() { return _sessionLog; }
    // Empties the session log as at process start; for tests.
    static void resetSessionLog() { _sessionLog.clear(); }

    // The local time as "HH:mm".
    static QString _formatTimestamp();
    // How the current transport is named in the connect line.
    static QString _activeTransportLabel();
    // A server rebuilt from the saved connection record.
    static VpnServer _serverFromPrefs(const VpnConnectionRecord& m, const QString& domain);

private:
    void _listenToVPNStatus();
    void _listenToVPNLog();
    void _appendLog(const QString& line, bool keepFailureLine = false);
    QString _shownLog() const;
    void _showFailureLine(const QString& line);
    static QString _stamped(const QString& line);
    QCoro::Task<> _initializeVPNState();
    QCoro::Task<> _restoreWindowsIkev2State();

    static QStringList _sessionLog;

    std::unique_ptr<VPNManager> _driver;
    // Counts starts and stops: only the newest start may record its connection.
    LatestRun _requests;
    bool _stopRequested = false;
    int _stopsUnderWay = 0;
    // The failed start's line, shown after the session log until a newer line comes, and whether
    // driver lines reported before the failure may still arrive (they go above it).
    std::optional<QString> _failureLine;
    bool _olderDriverLinesDue = false;
    LatestRun _failureLinesShown;
};

extern const Provider<VPNManagerNotifier> vpnManagerProvider;

} // namespace quindle
