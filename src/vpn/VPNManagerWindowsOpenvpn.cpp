#include "VPNManagerWindowsOpenvpn.h"

#include "DriverSupport.h"
#include "OpenvpnConfigRewrite.h"
#include "OpenvpnOutput.h"
#include "StartFailure.h"
#include "core/Async.h"
#include "core/Failure.h"
#include "core/Program.h"
#include "core/UserFacingError.h"
#include "platform/ChildProcessGuard.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpSocket>

namespace quindle {

namespace {

const QString adapterUnusableLine = QStringLiteral("⚠ Could not initialise the VPN network adapter");

// A file of the work folder as openvpn's command line names it.
QString argumentPath(const WorkFolder& folder, const QString& name)
{
    return joinPath({QDir::toNativeSeparators(folder.path()), name});
}

} // namespace

VPNManagerWindowsOpenvpn::VPNManagerWindowsOpenvpn(OpenvpnTimings timings, QObject* parent)
    : VPNManager(parent)
    , _timings(timings)
{
}

VPNManagerWindowsOpenvpn::~VPNManagerWindowsOpenvpn()
{
    // The child goes first (its reader kills it), then the folder it was reading from.
    delete _process.data();
}

QCoro::Task<> VPNManagerWindowsOpenvpn::startVPN(VpnServer server)
{
    _repairAttempts = 0;
    // A plea for repair belongs to the child that made it, which this start replaces.
    _needsAdapterRepair = false;
    _lastServer = server;
    _reportDropped = true;
    _starts.begin();
    co_await _connect(std::move(server));
}

QCoro::Task<> VPNManagerWindowsOpenvpn::_connect(VpnServer server)
{
    QPointer self = this;
    _stopRequested = false;
    // A stop, or a newer start, while this attempt waits has the last word: nothing is launched.
    const LatestRun::Ticket start = _starts.latest();
    const auto overtaken = [&] { return !self || _stopRequested || !_starts.isLatest(start); };
    // The record keeps the configuration as UTF-8; it is text only for this one start.
    const QString config =
        QString::fromUtf8(server.openvpnClientConfig ? server.openvpnClientConfig->bytes() : QByteArray());
    if (config.trimmed().isEmpty()) {
        _log(QStringLiteral("⚠ Missing server configuration"));
        throw startFailure(QStringLiteral("server is missing openvpn_client_config"));
    }

    std::optional<VpnCredentials> credentials;
    std::optional<QString> storeProblem;
    try {
        credentials = co_await readVpnCredentials();
    } catch (const std::exception& error) {
        storeProblem = userFacingError(error, FailureWording::reason);
    }
    if (overtaken())
        co_return;
    if (storeProblem)
        throw startFailure(*storeProblem);
    if (!credentials) {
        _log(QStringLiteral("⚠ Missing credentials, please sign in again"));
        throw startFailure(QStringLiteral("missing username or password"));
    }

    const OpenvpnLayout layout = OpenvpnLayout::current();
    const std::optional<QString> program = layout.findOpenvpn();
    if (!program) {
        _log(QStringLiteral("⚠ OpenVPN runtime not found"));
        throw startFailure(layout.openvpnMissingText());
    }

    reportStatus(VpnStatus::connecting);
    if (layout.managesAdapter()) {
        std::optional<QString> adapterProblem;
        try {
            co_await OpenvpnAdapter::ensure(_adapter(layout));
        } catch (const std::exception& error) {
            adapterProblem = userFacingError(error, FailureWording::reason);
        }
        if (overtaken())
            co_return;
        if (adapterProblem) {
            _log(QStringLiteral("⚠ ") + *adapterProblem);
            reportStatus(VpnStatus::disconnected);
            throw startFailure(*adapterProblem);
        }
    }

    // A child of an earlier attempt ends here; its exit is handled before the new child starts.
    co_await _killProcess(_process);
    if (overtaken())
        co_return;
    if (layout.managesAdapter()) {
        co_await OpenvpnAdapter::clearStaleRedirectRoutes(_adapter(layout));
        if (overtaken())
            co_return;
    }
    OpenvpnRewrite rewrite = rewriteOpenvpnConfigReporting(config);
    co_await _launch(layout, *program, std::move(rewrite), credentials->username, credentials->password);
}

QCoro::Task<> VPNManagerWindowsOpenvpn::_launch(OpenvpnLayout layout, QString program, OpenvpnRewrite config,
                                                QString username, QString password)
{
    QPointer self = this;
    const auto failLaunch = [this](const QString& reason) {
        _log(QStringLiteral("⚠ Failed to launch OpenVPN: ") + reason);
        _cleanupWorkDir();
        reportStatus(VpnStatus::error);
        return startFailure(reason);
    };

    std::unique_ptr<WorkFolder> folder;
    const QString mgmtPassword = randomHexSecret();
    try {
        // These files hold the VPN password, the management password and the configuration's keys.
        folder = WorkFolder::create(openvpnWorkFolderPrefix);
        folder->writePrivateFile(QStringLiteral("quindle.ovpn"), config.config.toUtf8());
        folder->writePrivateFile(QStringLiteral("auth.txt"),
                                 (username + QLatin1Char('\n') + password + QLatin1Char('\n')).toUtf8());
        folder->writePrivateFile(QStringLiteral("mgmt.pw"), (mgmtPassword + QLatin1Char('\n')).toUtf8());
    } catch (const Failure& failure) {
        throw failLaunch(failure.message());
    }
    const QStringList arguments = layout.arguments(argumentPath(*folder, QStringLiteral("quindle.ovpn")),
                                                   argumentPath(*folder, QStringLiteral("auth.txt")),
                                                   argumentPath(*folder, QStringLiteral("mgmt.pw")));
    const QString workingFolder = layout.workingFolder(folder->path());
    _workDir = std::move(folder);
    _mgmtPassword = mgmtPassword;

    reportStatus(VpnStatus::connecting);
    _log(QStringLiteral("• Establishing tunnel"));
    // Names only: an argument could be anything the server chose to send.
    if (std::exchange(_reportDropped, false))
        for (const QString& name : config.dropped)
            _log(QStringLiteral("Dropped from the server configuration: ") + name);

    auto* child = new LineReadingProcess(this);
    tieChildToClient(child->process());
    // Lines of a child that a newer one has replaced (one slow to die, say) speak for nothing here.
    connect(child, &LineReadingProcess::lineRead, this, [this, child](const QString& line, LineReadingProcess::Stream) {
        if (child == _process)
            _handleLine(line);
    });
    connect(child, &LineReadingProcess::exited, this,
            [this, child](int exitCode, QProcess::ExitStatus) { _onExit(child, exitCode); });
    // Known before it has started, so that a stop meanwhile finds it.
    _process = child;
    const bool started = co_await child->start(program, arguments, workingFolder);
    if (!self)
        co_return;
    if (!started) {
        const QString reason = child->process().errorString();
        if (_process == child)
            _process = nullptr;
        child->deleteLater();
        throw failLaunch(reason);
    }
}

void VPNManagerWindowsOpenvpn::_handleLine(const QString& line)
{
    if (line.trimmed().isEmpty())
        return;
    _log(line);
    switch (classifyOpenvpnLine(line)) {
    case OpenvpnLine::Completed:
        _repairAttempts = 0;
        _needsAdapterRepair = false;
        reportStatus(VpnStatus::connected);
        _log(QStringLiteral("✓ Connected"));
        return;
    case OpenvpnLine::AuthFailed:
        reportStatus(VpnStatus::error);
        _log(QStringLiteral("⚠ Authentication failed — please sign in again"));
        _killProcess(_process);
        return;
    case OpenvpnLine::AdapterNeedsRepair:
        // openvpn gives up by itself; the exit handler repairs the adapter.
        _needsAdapterRepair = true;
        _log(QStringLiteral("• VPN adapter needs repair — retrying…"));
        return;
    case OpenvpnLine::AdapterUnusable:
        reportStatus(VpnStatus::error);
        _log(adapterUnusableLine);
        _killProcess(_process);
        return;
    case OpenvpnLine::ConnectionLost:
        // openvpn restarts the connection by itself.
        reportStatus(VpnStatus::connecting);
        _log(QStringLiteral("• Connection lost, retrying…"));
        return;
    case OpenvpnLine::Other:
        return;
    }
}

void VPNManagerWindowsOpenvpn::_onExit(LineReadingProcess* child, int exitCode)
{
    child->deleteLater();
    // A child that another attempt has already replaced owns nothing here any more.
    if (child != _process)
        return;
    _process = nullptr;
    _mgmtPassword.reset();
    if (_needsAdapterRepair && !_stopRequested && _repairAttempts < 1 && _lastServer &&
        OpenvpnLayout::current().managesAdapter()) {
        ++_repairAttempts;
        _needsAdapterRepair = false;
        _cleanupWorkDir();
        _repairAdapterAndReconnect(*_lastServer, _starts.latest());
        return;
    }
    if (!_stopRequested)
        _log(_needsAdapterRepair ? adapterUnusableLine : QStringLiteral("⚠ OpenVPN exited (code %1)").arg(exitCode));
    _needsAdapterRepair = false;
    reportStatus(VpnStatus::disconnected);
    _cleanupWorkDir();
}

QCoro::Task<> VPNManagerWindowsOpenvpn::_repairAdapterAndReconnect(VpnServer server, LatestRun::Ticket start)
{
    QPointer self = this;
    reportStatus(VpnStatus::connecting);
    std::optional<QString> problem;
    try {
        co_await OpenvpnAdapter::repair(_adapter(OpenvpnLayout::current()));
    } catch (const std::exception& error) {
        problem = userFacingError(error, FailureWording::reason);
    }
    // A stop, or a start of its own, during the repair has the last word, whatever the repair did.
    if (!self || _stopRequested || !_starts.isLatest(start))
        co_return;
    if (problem) {
        _log(QStringLiteral("⚠ Could not repair the VPN adapter: ") + *problem);
        reportStatus(VpnStatus::error);
        co_return;
    }
    try {
        co_await _connect(std::move(server));
    } catch (const std::exception&) {
        // The attempt has told its story in the log and the statuses already.
    }
}

QCoro::Task<> VPNManagerWindowsOpenvpn::stopVPN()
{
    QPointer self = this;
    _stopRequested = true;
    reportStatus(VpnStatus::disconnecting);
    QPointer<LineReadingProcess> child = _process;
    if (!child) {
        reportStatus(VpnStatus::disconnected);
        co_return;
    }
    const std::chrono::milliseconds stopWait = _timings.stopWait;
    const bool signalled = co_await _sendManagementSignal();
    if (!self)
        co_return;
    if (signalled && co_await waitForExit(child, stopWait))
        co_return;
    if (!self)
        co_return;
    co_await _killProcess(child);
}

QCoro::Task<bool> VPNManagerWindowsOpenvpn::_sendManagementSignal()
{
    // Copies: the driver may be gone when the wait below ends.
    const std::optional<QString> password = _mgmtPassword;
    const OpenvpnTimings timings = _timings;
    QTcpSocket socket;
    FirstSignal settled;
    settled.on(&socket, &QAbstractSocket::connected);
    settled.on(&socket, &QAbstractSocket::errorOccurred);
    socket.connectToHost(QHostAddress(OpenvpnLayout::managementHost), OpenvpnLayout::managementPort);
    if (socket.state() != QAbstractSocket::ConnectedState)
        co_await settled.wait(timings.managementConnectLimit);
    if (socket.state() != QAbstractSocket::ConnectedState) {
        socket.abort();
        co_return false;
    }
    // openvpn asks for the password before it takes a command.
    QByteArray request;
    if (password)
        request += password->toUtf8() + '\n';
    request += "signal SIGTERM\n";
    if (socket.write(request) != request.size()) {
        socket.abort();
        co_return false;
    }
    socket.flush();
    co_await sleepFor(timings.managementLinger);
    socket.close();
    co_return true;
}

QCoro::Task<> VPNManagerWindowsOpenvpn::_killProcess(QPointer<LineReadingProcess> child)
{
    // Asked first where it can be, so that openvpn can take its routes and device down.
    return endChild(std::move(child), _timings.terminateGrace, _timings.killWait);
}

void VPNManagerWindowsOpenvpn::_cleanupWorkDir()
{
    // Forgotten first; deleting the folder removes its contents, and a failure is of no consequence.
    std::unique_ptr<WorkFolder> folder = std::move(_workDir);
    folder.reset();
}

void VPNManagerWindowsOpenvpn::_log(const QString& line)
{
    reportLog(line);
}

OpenvpnAdapter VPNManagerWindowsOpenvpn::_adapter(const OpenvpnLayout& layout)
{
    return OpenvpnAdapter{layout, _timings, [self = QPointer(this)](const QString& line) {
                              if (self)
                                  self->_log(line);
                          }};
}

} // namespace quindle
