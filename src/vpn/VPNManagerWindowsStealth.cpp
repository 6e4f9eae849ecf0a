#include "VPNManagerWindowsStealth.h"

#include "DriverSupport.h"
#include "SingboxConfig.h"
#include "SingboxController.h"
#include "StartFailure.h"
#include "app/DeploymentSettings.h"
#include "core/Async.h"
#include "core/Failure.h"
#include "core/Program.h"
#include "platform/ChildProcessGuard.h"
#include "storage/SecureCredentialsStore.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace quindle {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr int recentLineLimit = 25;
constexpr int surfacedKindLimit = 8;
constexpr qsizetype excerptLimit = 180;
const char* const workFolderProperty = "quindleWorkFolder";

const QRegularExpression& ansiPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\x1B\\[[0-9;]*m"));
    return pattern;
}

QString withoutTrailingSpace(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

bool mentionsError(const QString& lower)
{
    return lower.contains(QLatin1String("error")) || lower.contains(QLatin1String("fatal")) ||
           lower.contains(QLatin1String("panic"));
}

// The part of a line that is sing-box's own words. Go's certificate errors quote the names of the
// certificate the peer presented ("x509: certificate is valid for …", "… candidate authority
// certificate \"…\""), which must not decide what the line means.
QStringView ownWords(const QString& lower)
{
    const qsizetype quoted = lower.indexOf(QLatin1String("x509:"));
    return quoted < 0 ? QStringView(lower) : QStringView(lower).first(quoted);
}

bool mentionsRefusal(QStringView lower)
{
    static const QLatin1String markers[] = {QLatin1String("authentication failed"), QLatin1String("auth failed"),
                                            QLatin1String("tls: handshake failure"),
                                            QLatin1String("reality verification failed")};
    return std::any_of(std::begin(markers), std::end(markers),
                       [&lower](QLatin1String marker) { return lower.contains(marker); });
}

bool isFatal(QStringView lower)
{
    return lower.startsWith(QLatin1String("fatal")) || lower.contains(QLatin1String(" fatal "));
}

QString excerpt(const QString& text)
{
    return text.size() > excerptLimit ? text.left(excerptLimit) + QStringLiteral("…") : text;
}

// Lines of the same kind differ only in their bracketed parts (connection ids, addresses) and numbers.
QString errorSignature(const QString& cleaned)
{
    static const QRegularExpression brackets(QStringLiteral("\\[[^\\]]*\\]"));
    static const QRegularExpression digits(QStringLiteral("\\d"));
    return QString(cleaned).remove(brackets).remove(digits);
}

// From the severity word on: what comes before it is sing-box's time stamp.
QString fromSeverity(const QString& cleaned)
{
    static const QRegularExpression severity(QStringLiteral("\\b(ERROR|FATAL|PANIC)\\b"));
    const QRegularExpressionMatch match = severity.match(cleaned);
    return match.hasMatch() ? cleaned.mid(match.capturedStart()) : cleaned;
}

// Built outside the coroutines: g++ 12 mishandles a braced list inside one.
QStringList runArguments(const QString& configPath)
{
    return {QStringLiteral("run"), QStringLiteral("-c"), configPath};
}

QString protocolLabel(StealthProtocol protocol)
{
    return protocol == StealthProtocol::vless ? QStringLiteral("VLESS·Reality") : QStringLiteral("Hysteria2");
}

// An endpoint made before the account's credentials arrived carries none; the store has them.
QCoro::Task<QString> storedCredential(StealthProtocol protocol)
{
    const StealthCredentials stored = co_await orStartFailure(SecureCredentialsStore().readStealthCredentials());
    const std::optional<QString> credential =
        protocol == StealthProtocol::vless ? stored.vlessUuid : stored.hysteria2Password;
    if (!credential || credential->isEmpty())
        throw startFailure(QStringLiteral("missing stealth credentials"));
    co_return *credential;
}

} // namespace

VPNManagerWindowsStealth::VPNManagerWindowsStealth(QObject* parent)
    : VPNManagerWindowsStealth(Timings(), parent)
{
}

VPNManagerWindowsStealth::VPNManagerWindowsStealth(Timings timings, QObject* parent)
    : VPNManager(parent)
    , _timings(timings)
{
}

VPNManagerWindowsStealth::~VPNManagerWindowsStealth()
{
    // The children and their folders go with the driver; nothing reports about them any more.
    const auto children = findChildren<LineReadingProcess*>(Qt::FindDirectChildrenOnly);
    for (LineReadingProcess* child : children) {
        disconnect(child, nullptr, this, nullptr);
        delete child;
    }
    // Their folders go with them, as does a folder whose child never started.
    _folders.clear();
}

QCoro::Task<> VPNManagerWindowsStealth::startVPN(VpnServer server)
{
    QPointer self = this;
    const LatestRun::Ticket launch = _launches.begin();
    _stopRequested = false;
    _settled = false;
    if (!server.stealth) {
        _log(QStringLiteral("⚠ This server has no stealth profile — reselect a server or sign in again"));
        throw startFailure(QStringLiteral("server has no stealth endpoint"));
    }
    const SingboxHost host(platformProfile(), _timings.helperLimit);
    if (!host.singboxExists()) {
        _log(QStringLiteral("⚠ Stealth runtime not found"));
        throw startFailure(host.exeName() + QStringLiteral(" not found at ") + host.singboxExe());
    }
    StealthEndpoint endpoint = *server.stealth;
    if (endpoint.credential.isEmpty()) {
        // From here on the running child, if any, is on its way out: its check and its last lines
        // must not settle this run while the store is read.
        _launching = true;
        TaskOutcome<QString> read = co_await outcomeOf(storedCredential(endpoint.protocol));
        if (!self)
            co_return;
        // A stop or a newer start while the store was read has the last word: this start ends here
        // without a word, however the read went. Only the newest start may say that nothing is
        // launching any more.
        const bool overtaken = !_launches.isLatest(launch);
        if (!overtaken && (_stopRequested || read.failure))
            _launching = false;
        if (overtaken || _stopRequested)
            co_return;
        endpoint.credential = read.take();
    }
    reportStatus(VpnStatus::connecting);
    _log(QStringLiteral("• Establishing stealth tunnel (") + protocolLabel(endpoint.protocol) + QStringLiteral(")"));
    co_await _launch(host, std::move(endpoint), server.ip, launch);
}

QCoro::Task<> VPNManagerWindowsStealth::_launch(SingboxHost host, StealthEndpoint endpoint, QString serverAddress,
                                                LatestRun::Ticket launch)
{
    QPointer self = this;
    _launching = true;
    co_await _cleanUpBeforeLaunch(host);
    if (!self || !_launches.isLatest(launch))
        co_return;
    if (_stopRequested) {
        // Stopped while cleaning up: nothing is started, and the stop has reported the tunnel down.
        _launching = false;
        co_return;
    }

    QString folder;
    try {
        // Readable by the user only, and so is the file: it holds the account's credential.
        std::unique_ptr<WorkFolder> made = WorkFolder::create(singboxWorkFolderPrefix);
        const WorkFolder& written = *made;
        folder = made->path();
        _folders[folder] = std::move(made);
        _workDir = folder;
        _recentLines.clear();
        _surfacedErrors.clear();
        _drawController();
        const json::Value config = buildSingboxConfig(endpoint, _controllerPort, _controllerSecret, serverAddress);
        written.writePrivateFile(QStringLiteral("config.json"), json::dump(config));
    } catch (const Failure& failure) {
        _launchFailed(folder, failure.message());
    }

    LineReadingProcess* child = _newChild(folder);
    const bool started = co_await child->start(hostPath(host.singboxExe()), runArguments(host.configPath(folder)),
                                               hostPath(host.workingFolder(folder)));
    if (!self)
        co_return;
    if (!_launches.isLatest(launch)) {
        // A newer start began meanwhile and owns the tunnel now: this launch, whether its child
        // started or not, reports nothing, and the child's exit is ignored.
        if (started) {
            child->kill();
        } else {
            child->deleteLater();
            _removeWorkFolder(folder);
        }
        co_return;
    }
    if (!started) {
        const QString reason = child->process().errorString();
        child->deleteLater();
        _launchFailed(folder, reason);
    }
    _process = child;
    _launching = false;
    if (_stopRequested) {
        _killProcess();
        co_return;
    }
    _confirmConnectivity(child, endpoint.protocol);
}

QCoro::Task<> VPNManagerWindowsStealth::_cleanUpBeforeLaunch(SingboxHost host)
{
    QPointer self = this;
    co_await _killProcess();
    co_await host.killStraySingbox();
    if (!self)
        co_return;
    co_await _waitForTunGone(host);
    if (!self)
        co_return;
    co_await host.clearStaleRoutes();
}

QCoro::Task<> VPNManagerWindowsStealth::_waitForTunGone(SingboxHost host)
{
    QPointer self = this;
    const auto end = Clock::now() + _timings.tunGoneLimit;
    while (Clock::now() < end) {
        if (!co_await host.tunAdapterExists())
            co_return;
        if (!self)
            co_return;
        co_await sleepFor(_timings.tunGonePoll);
        if (!self)
            co_return;
    }
}

void VPNManagerWindowsStealth::_launchFailed(const QString& folder, const QString& reason)
{
    _launching = false;
    _log(QStringLiteral("⚠ Failed to launch sing-box: ") + reason);
    if (!folder.isEmpty())
        _removeWorkFolder(folder);
    reportStatus(VpnStatus::error);
    throw startFailure(reason);
}

LineReadingProcess* VPNManagerWindowsStealth::_newChild(const QString& folder)
{
    auto* child = new LineReadingProcess(this);
    child->setProperty(workFolderProperty, folder);
    tieChildToClient(child->process());
    connect(child, &LineReadingProcess::lineRead, this,
            [this, child](const QString& line) { _handleLine(child, line); });
    connect(child, &LineReadingProcess::exited, this, [this, child](int exitCode) { _onExited(child, exitCode); });
    return child;
}

void VPNManagerWindowsStealth::_drawController()
{
    _controllerPort =
        _pinnedControllerPort != 0 ? _pinnedControllerPort : 20000 + int(QRandomGenerator::global()->bounded(25000));
    _controllerSecret = randomHexSecret();
}

SingboxController VPNManagerWindowsStealth::_controller() const
{
    return SingboxController{_controllerPort, _controllerSecret, _timings.controllerConnectLimit, this};
}

QCoro::Task<> VPNManagerWindowsStealth::_pause(milliseconds delay)
{
    // The check is no one's once the driver has gone: its pauses, like its requests, end then, so that
    // it ends with the driver instead of waiting on in the background.
    FirstSignal woken;
    woken.on(this, &QObject::destroyed);
    QTimer timer;
    timer.setSingleShot(true);
    woken.on(&timer, &QTimer::timeout);
    timer.start(delay);
    co_await woken.wait();
}

bool VPNManagerWindowsStealth::_abandoned(const QPointer<LineReadingProcess>& child) const
{
    return _settled || _stopRequested || _launching || !child || _process.data() != child.data();
}

QCoro::Task<bool> VPNManagerWindowsStealth::_controllerComesUp(QPointer<LineReadingProcess> child)
{
    QPointer self = this;
    const SingboxController controller = _controller();
    const auto end = Clock::now() + _timings.controllerPhase;
    while (Clock::now() < end) {
        if (_abandoned(child))
            co_return false;
        if (co_await controller.get(SingboxController::versionPath(), _timings.versionTimeout))
            co_return true;
        if (!self)
            co_return false;
        co_await _pause(_timings.versionRetry);
        if (!self)
            co_return false;
    }
    co_return false;
}

QCoro::Task<> VPNManagerWindowsStealth::_confirmConnectivity(QPointer<LineReadingProcess> child,
                                                             StealthProtocol protocol)
{
    QPointer self = this;
    const bool controllerUp = co_await _controllerComesUp(child);
    if (!self || _abandoned(child))
        co_return;
    if (!controllerUp) {
        // Without a controller there is nothing to measure with; the tunnel is given the benefit of the doubt.
        _settleConnected(child);
        co_return;
    }

    const SingboxController controller = _controller();
    const QString probeUrl = deployment().probeUrl;
    const auto deadline = Clock::now() + (protocol == StealthProtocol::vless ? _timings.vlessTrafficPhase
                                                                             : _timings.hysteria2TrafficPhase);
    while (Clock::now() < deadline) {
        if (_abandoned(child))
            co_return;
        const milliseconds left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        std::optional<QByteArray> answer;
        try {
            answer = co_await withDeadline(controller.get(SingboxController::delayPath(left.count(), probeUrl), left),
                                           left + _timings.delayGrace);
        } catch (const TimeoutFailure&) {
        }
        if (!self || _abandoned(child))
            co_return;
        if (answer && answer->contains("\"delay\"")) {
            _settleConnected(child);
            co_return;
        }
        co_await _pause(_timings.delayRetry);
        if (!self)
            co_return;
    }
    if (!_abandoned(child))
        _settleBlocked(child);
}

void VPNManagerWindowsStealth::_settleConnected(const QPointer<LineReadingProcess>& child)
{
    if (_settled || !child || _process.data() != child.data())
        return;
    _settled = true;
    reportStatus(VpnStatus::connected);
    _log(QStringLiteral("✓ Connected"));
}

void VPNManagerWindowsStealth::_settleBlocked(const QPointer<LineReadingProcess>& child)
{
    if (_settled || !child || _process.data() != child.data())
        return;
    _settleFailure(QStringLiteral("⚠ Stealth tunnel did not pass traffic — the network may be blocking it"));
}

void VPNManagerWindowsStealth::_settleFailure(const QString& line)
{
    if (_settled)
        return;
    _settled = true;
    reportStatus(VpnStatus::error);
    _log(line);
    _killProcess();
}

void VPNManagerWindowsStealth::_handleLine(LineReadingProcess* child, const QString& line)
{
    // What a replaced child still prints says nothing about the current run; nor does what the
    // current one prints while a relaunch is ending it.
    if (_launching || child != _process.data() || line.trimmed().isEmpty())
        return;
    const QString cleaned = withoutTrailingSpace(QString(line).remove(ansiPattern()));
    _recentLines.append(cleaned);
    while (_recentLines.size() > recentLineLimit)
        _recentLines.removeFirst();

    const QString lower = cleaned.toLower();
    if (mentionsError(lower))
        _surfaceError(cleaned);
    const QStringView own = ownWords(lower);
    if (mentionsRefusal(own))
        _settleFailure(QStringLiteral("⚠ Stealth authentication failed — please sign in again"));
    else if (isFatal(own))
        _settleFailure(QStringLiteral("⚠ Stealth tunnel error"));
}

void VPNManagerWindowsStealth::_surfaceError(const QString& cleaned)
{
    const QString signature = errorSignature(cleaned);
    if (_surfacedErrors.contains(signature))
        return;
    _surfacedErrors.insert(signature);
    if (_surfacedErrors.size() <= surfacedKindLimit) {
        _log(QStringLiteral("  sing-box: ") + excerpt(fromSeverity(cleaned)));
        return;
    }
    const QString capped = QStringLiteral("capped");
    if (_surfacedErrors.contains(capped))
        return;
    _surfacedErrors.insert(capped);
    _log(QStringLiteral("  sing-box: …more errors (enable the debug log for full detail)"));
}

void VPNManagerWindowsStealth::_onExited(LineReadingProcess* child, int exitCode)
{
    const QString folder = child->property(workFolderProperty).toString();
    child->deleteLater();
    // A child ended by a relaunch reports nothing; its folder goes all the same.
    if (_launching || child != _process.data()) {
        _removeWorkFolder(folder);
        return;
    }
    _process = nullptr;
    if (!_stopRequested)
        _log(_exitLine(exitCode));
    reportStatus(VpnStatus::disconnected);
    SingboxHost(platformProfile(), _timings.helperLimit).clearStaleRoutes();
    _removeWorkFolder(folder);
}

QString VPNManagerWindowsStealth::_exitLine(int exitCode) const
{
    const auto telling = std::find_if(_recentLines.crbegin(), _recentLines.crend(),
                                      [](const QString& line) { return mentionsError(line.toLower()); });
    const QString last = telling != _recentLines.crend() ? *telling : _recentLines.value(_recentLines.size() - 1);
    const QString head = QStringLiteral("⚠ sing-box exited (code ") + QString::number(exitCode) + QStringLiteral(")");
    return last.isEmpty() ? head : head + QStringLiteral(": ") + excerpt(last);
}

QCoro::Task<> VPNManagerWindowsStealth::_killProcess()
{
    // sing-box removes its interface and routes when asked to end, which killing it gives no chance to.
    return endChild(_process, _timings.killGrace, _timings.killGrace);
}

void VPNManagerWindowsStealth::_removeWorkFolder(const QString& folder)
{
    if (_workDir == folder)
        _workDir.clear();
    _folders.erase(folder);
}

QCoro::Task<> VPNManagerWindowsStealth::stopVPN()
{
    QPointer self = this;
    _stopRequested = true;
    reportStatus(VpnStatus::disconnecting);
    if (!_process) {
        reportStatus(VpnStatus::disconnected);
    } else if (_launching) {
        // A relaunch is ending this child, and the exit of such a child goes unreported (its handler
        // only removes the folder): the stop reports the tunnel down itself.
        const QPointer<LineReadingProcess> child = _process;
        _process.clear();
        co_await endChild(child, _timings.killGrace, _timings.killGrace);
        if (!self)
            co_return;
        reportStatus(VpnStatus::disconnected);
    } else {
        // The exit handler reports `disconnected` and removes the folder.
        co_await _killProcess();
        if (!self)
            co_return;
    }
    co_await SingboxHost(platformProfile(), _timings.helperLimit).clearStaleRoutes();
}

} // namespace quindle
