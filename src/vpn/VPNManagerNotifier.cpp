#include "VPNManagerNotifier.h"

#include "DriverFactory.h"
#include "VPNManagerWindowsIkev2.h"
#include "WorkFolder.h"
#include "app/ProcessValues.h"
#include "catalogue/TransportTokens.h"
#include "core/Clock.h"
#include "core/Diagnostics.h"
#include "core/DisplayText.h"
#include "core/Failure.h"
#include "core/UserFacingError.h"

#include <QPointer>

#include <algorithm>

namespace quindle {

QStringList VPNManagerNotifier::_sessionLog;

namespace {

// A stale record would make the next start try to re-attach; failing to drop it must not fail the
// operation that asked, so it is only reported on the console.
QCoro::Task<> clearSavedConnection()
{
    try {
        co_await PreferencesManager().clearVpnConnectionState();
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("QuindleVPN: could not clear the saved connection: ") + failureText(error));
    }
}

} // namespace

VPNManagerNotifier::VPNManagerNotifier(std::unique_ptr<VPNManager> driver, QObject* parent)
    : QObject(parent)
    , StateHolder<VpnManagerState>(VpnManagerState::initial())
    , _driver(std::move(driver))
{
    if (!_sessionLog.isEmpty())
        setState(state().copyWith(std::nullopt, _sessionLog.join(QLatin1Char('\n'))));
    _listenToVPNStatus();
    _listenToVPNLog();
    _initializeVPNState();
}

VPNManagerNotifier::~VPNManagerNotifier()
{
    // The driver goes with this object; nothing it does on its way out may reach a half-destroyed
    // listener.
    _driver->disconnect(this);
}

void VPNManagerNotifier::_listenToVPNStatus()
{
    // Unfiltered: a repeated status is applied again, so listeners hear every event.
    connect(_driver.get(), &VPNManager::vpnStatus, this, [this](VpnStatus status) {
        // A tunnel that is up again although it was stopped (the stop failed, or the system brought it
        // back) can be lost like any other. A late "connected" during a stop is older than the stop.
        if (status == VpnStatus::connected && _stopsUnderWay == 0)
            _stopRequested = false;
        setState(state().copyWith(status));
    });
}

void VPNManagerNotifier::_listenToVPNLog()
{
    connect(_driver.get(), &VPNManager::vpnLog, this, [this](const QString& line) {
        // A line the driver reported before its start failed arrives after the failure line; it is
        // older, and goes above it.
        // A program's line is one log line whatever it holds; a line break in it would forge more.
        _appendLog(_stamped(oneLine(line)), _failureLine && _olderDriverLinesDue);
    });
}

QString VPNManagerNotifier::_formatTimestamp()
{
    return localNow().toString(QStringLiteral("HH:mm"));
}

QString VPNManagerNotifier::_stamped(const QString& line)
{
    return QLatin1Char('[') + _formatTimestamp() + QStringLiteral("] ") + line;
}

void VPNManagerNotifier::_appendLog(const QString& line, bool keepFailureLine)
{
    _sessionLog.append(line);
    if (_sessionLog.size() > maxLogLines)
        _sessionLog.remove(0, _sessionLog.size() - maxLogLines);
    if (!keepFailureLine)
        _failureLine.reset();
    setState(state().copyWith(std::nullopt, _shownLog()));
}

QString VPNManagerNotifier::_shownLog() const
{
    QString shown = _sessionLog.join(QLatin1Char('\n'));
    if (_failureLine)
        shown += (shown.isEmpty() ? QString() : QStringLiteral("\n")) + *_failureLine;
    return shown;
}

void VPNManagerNotifier::_showFailureLine(const QString& line)
{
    _failureLine = line;
    // The driver's lines reported up to now are still queued. They are all delivered before this
    // posted call runs, so until then every line that arrives is one of them.
    _olderDriverLinesDue = true;
    const LatestRun::Ticket shown = _failureLinesShown.begin();
    QMetaObject::invokeMethod(
        this,
        [this, shown] {
            if (_failureLinesShown.isLatest(shown))
                _olderDriverLinesDue = false;
        },
        Qt::QueuedConnection);
}

QString VPNManagerNotifier::_activeTransportLabel()
{
    // Every current-transport value is what some token saves; both OpenVPN tokens share "openvpn"
    // and its label.
    const auto& table = TransportTokens::all();
    const auto found = std::find_if(table.begin(), table.end(), [](const TransportToken& entry) {
        return entry.savedTransport == WindowsVpnConfig::transport;
    });
    const TransportToken& entry = found != table.end() ? *found : TransportTokens::orIkev2(tokens::ikev2);
    return entry.connectLogLabel.toString();
}

QCoro::Task<> VPNManagerNotifier::startVPN(VpnServer server)
{
    QPointer self = this;
    const LatestRun::Ticket request = _requests.begin();
    _stopRequested = false;
    // The server list's fields are the service's words inside ours: each on one line, and kept from
    // turning the order of the rest of the line.
    _appendLog(_stamped(QStringLiteral("• Connecting to ") + displayName(server.name) + QStringLiteral(" (") +
                        displayName(server.ip) + QStringLiteral(") via ") + _activeTransportLabel()));
    setState(state().copyWith(VpnStatus::connecting, std::nullopt, server));

    QString failure;
    try {
        co_await _driver->startVPN(server);
        // A stop or a newer start meanwhile has the last word over this one: a record of it would have
        // the next IKEv2 start-up restore a server that may never have been dialled.
        if (!self || !_requests.isLatest(request))
            co_return;
        // The flag records that a tunnel was handed to the driver, not that it came up.
        PreferencesManager preferences;
        co_await preferences.saveVpnConnectionState(server.domain, server.city, server.country, server.countryCode,
                                                    server.ip, server.name);
        co_await preferences.saveLastSelectedServer(server.domain);
        co_return;
    } catch (...) {
        failure = userFacingError(std::current_exception(), FailureWording::textForm);
    }
    if (!self) {
        co_await clearSavedConnection();
        co_return;
    }
    // Shown at the end of the log and kept out of the session log, so the next newer line replaces it.
    _showFailureLine(_stamped(QStringLiteral("⚠ Could not connect to ") + displayName(server.name) +
                              QStringLiteral(": ") + oneLine(failure)));
    setState(VpnManagerState{VpnStatus::disconnected, _shownLog(), std::nullopt});
    co_await clearSavedConnection();
}

QCoro::Task<> VPNManagerNotifier::stopVPN()
{
    QPointer self = this;
    _requests.overtake();
    // Before the first state change, which listeners would otherwise take for a loss.
    _stopRequested = true;
    ++_stopsUnderWay;
    setState(state().copyWith(VpnStatus::disconnecting));
    bool failed = false;
    try {
        co_await _driver->stopVPN();
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    --_stopsUnderWay;
    try {
        if (!failed) {
            co_await PreferencesManager().clearVpnConnectionState();
            if (!self)
                co_return;
            // A status the driver reported meanwhile is newer than ours and stays.
            if (state().vpnStatus == VpnStatus::disconnecting)
                setState(state().copyWith(VpnStatus::disconnected));
            setState(state().withoutServer());
        }
    } catch (...) {
        failed = true;
    }
    if (failed && self)
        setState(state().copyWith(VpnStatus::error));
}

QCoro::Task<> VPNManagerNotifier::_initializeVPNState()
{
    // Only the operating system's IKEv2 tunnel outlives the client; child-process tunnels do not.
    if (WindowsVpnConfig::transport == tokens::ikev2)
        co_await _restoreWindowsIkev2State();
}

QCoro::Task<> VPNManagerNotifier::_restoreWindowsIkev2State()
{
    QPointer self = this;
    VpnConnectionRecord saved;
    bool restored = false;
    try {
        PreferencesManager preferences;
        saved = co_await preferences.getVpnConnectionState();
        if (!saved.isConnected)
            co_return;
        const bool killSwitch = co_await preferences.getKillSwitch();
        restored = co_await VPNManagerWindowsIkev2::restoreConnection(killSwitch, saved.ip.value_or(QString()));
    } catch (...) {
        restored = false;
    }
    // The saved record goes even when this notifier has gone meanwhile: it belongs to the device,
    // and a stale one would have the next start-up try to restore a tunnel that is not there.
    if (!restored) {
        co_await clearSavedConnection();
        co_return;
    }
    if (!self)
        co_return;
    VpnManagerState next = state().copyWith(VpnStatus::connected).withoutServer();
    if (saved.server)
        next.connectedServer = _serverFromPrefs(saved, *saved.server);
    setState(std::move(next));
}

VpnServer VPNManagerNotifier::_serverFromPrefs(const VpnConnectionRecord& m, const QString& domain)
{
    return VpnServer{
        .domain = domain,
        .ip = m.ip.value_or(QString()),
        .name = m.name.value_or(QStringLiteral("Connected Server")),
        .countryCode = m.countryCode.value_or(QString()),
        .city = m.city.value_or(QString()),
        .country = m.country.value_or(QString()),
    };
}

const Provider<VPNManagerNotifier> vpnManagerProvider("vpnManagerProvider", [](ProviderContainer&) {
    // A client killed outright leaves its connection's folder, and the secrets in it, behind: the first
    // manager of a run removes the folders of runs that are over.
    [[maybe_unused]] static const bool swept = [] {
        for (const QString& folder : removeAbandonedWorkFolders())
            diagnostic(QStringLiteral("QuindleVPN: removed the work folder of an ended run: ") + folder);
        return true;
    }();
    // The transport is read once: a later switch invalidates this instance instead.
    return std::make_unique<VPNManagerNotifier>(makeDriver(WindowsVpnConfig::transport));
});

} // namespace quindle
