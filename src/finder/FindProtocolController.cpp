#include "FindProtocolController.h"

#include "FinderTexts.h"
#include "ProtocolFinder.h"
#include "app/DeploymentSettings.h"
#include "catalogue/ServerListNotifier.h"
#include "catalogue/TransportTokens.h"
#include "catalogue/WindowsServerBuilder.h"
#include "core/Async.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "storage/SecureCredentialsStore.h"
#include "vpn/TransportSwitch.h"
#include "vpn/VPNManagerNotifier.h"

#include <QElapsedTimer>
#include <QPointer>

#include <array>

namespace quindle {

namespace {

int openDialogs = 0;

// The order the transports are tried in: the ones that most often get through first.
constexpr std::array tryOrder{tokens::ikev2, tokens::vless, tokens::hysteria2, tokens::openvpnUdp, tokens::openvpnTcp};

QStringList candidatesFrom(const QStringList& offered)
{
    QStringList candidates;
    for (QStringView token : tryOrder)
        if (offered.contains(token))
            candidates.append(token.toString());
    return candidates;
}

const json::Value* locationEntry(const std::vector<json::Value>& servers, const QString& domain)
{
    for (const json::Value& element : servers)
        if (json::textOrNull(element, "domain") == domain)
            return &element;
    return nullptr;
}

// A malformed entry offers nothing, like a missing one.
std::optional<VpnServer> buildFor(const WindowsServerBuilder& builder, const json::Value* entry, const QString& token)
{
    if (!entry)
        return std::nullopt;
    try {
        return builder.build(*entry, token);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Held across the call: the transport switch may drop the shared instance meanwhile, and the
// stop must still run to its end once the deadline has stopped waiting for it.
QCoro::Task<> stopHolding(std::shared_ptr<VPNManagerNotifier> manager)
{
    co_await manager->stopVPN();
}

QCoro::Task<bool> switchTransport(ProviderContainer& container, QString token)
{
    try {
        co_await applyWindowsTransport(container, token, false);
        co_return true;
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("QuindleVPN: finder could not switch to ") + token + QStringLiteral(": ") +
                   failureText(error));
        co_return false;
    }
}

// The winner's location list; a failure leaves the old list and does not undo the win.
QCoro::Task<> refreshServerList(ProviderContainer& container)
{
    try {
        const std::shared_ptr<ServerListNotifier> servers = container.read(serverListProvider);
        co_await servers->fetchServers(true);
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("QuindleVPN: finder fetchServers failed: ") + failureText(error));
    }
}

bool isDown(VpnStatus status)
{
    return status == VpnStatus::disconnected || status == VpnStatus::error;
}

} // namespace

bool finderOpen()
{
    return openDialogs > 0;
}

// What every step of the run carries. The steps are free of the dialog object, which may be
// destroyed at any wait; `self` tells them whether it still is there. A container that has gone
// away ends the run as well.
struct FindProtocolController::Run {
    QPointer<FindProtocolController> self;
    QPointer<ProviderContainer> container;
    FinderTimings timings;
    QString domain;

    bool gone() const { return !self || !container || self->state()._cancelled; }
    // Always the current instance: every transport switch replaces the manager.
    std::shared_ptr<VPNManagerNotifier> manager() const { return container->read(vpnManagerProvider); }
    VpnStatus status() const { return manager()->state().vpnStatus; }
    void rebuild(const std::function<void(FindProtocolState&)>& change) const
    {
        if (self)
            self->_rebuild(change);
    }
};

FindProtocolController::FindProtocolController(VpnServer selected, ProviderContainer& container, FinderTimings timings,
                                               QObject* parent)
    : QObject(parent)
    , _selected(std::move(selected))
{
    ++openDialogs;
    _start(Run{this, &container, std::move(timings), _selected.domain});
}

FindProtocolController::~FindProtocolController()
{
    --openDialogs;
}

void FindProtocolController::cancel()
{
    _rebuild([](FindProtocolState& state) { state._cancelled = true; });
    _result.reset();
    Q_EMIT closeRequested();
}

void FindProtocolController::done()
{
    if (!state()._finished)
        return;
    _result = state()._winner;
    Q_EMIT closeRequested();
}

void FindProtocolController::_rebuild(const std::function<void(FindProtocolState&)>& change)
{
    FindProtocolState next = state();
    change(next);
    setState(std::move(next));
}

QCoro::Task<> FindProtocolController::_start(Run run)
{
    // One turn first, so whoever made the dialog is listening before the first change.
    co_await yieldToEventLoop();
    bool failed = false;
    try {
        co_await _run(run);
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("QuindleVPN: finder run failed: ") + failureText(error));
        failed = true;
    }
    if (failed) {
        co_await _stop(run);
        _fail(run);
    }
}

QCoro::Task<> FindProtocolController::_run(Run run)
{
    if (run.gone())
        co_return;
    run.rebuild([](FindProtocolState& state) { state._statusText = finder::loadingServers; });

    WindowsServerBuilder builder(ApiService(deployment().apiOrigin, run.timings.api), run.timings.builder);
    try {
        const StealthCredentials credentials = co_await SecureCredentialsStore().readStealthCredentials();
        co_await builder.load(credentials.hysteria2Password, credentials.vlessUuid);
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("QuindleVPN: finder could not load the servers: ") + failureText(error));
        _fail(run);
        co_return;
    }
    if (run.gone())
        co_return;

    QStringList candidates = candidatesFrom(builder.supportedTransports(run.domain));
    if (candidates.isEmpty()) {
        _fail(run);
        co_return;
    }
    run.rebuild([&candidates](FindProtocolState& state) { state._order = candidates; });

    if (isActive(run.status())) {
        run.rebuild([](FindProtocolState& state) { state._statusText = finder::disconnectingCurrent; });
        co_await _stop(run);
    }
    if (run.gone())
        co_return;
    co_await _tryCandidates(run, std::move(builder), std::move(candidates));
}

QCoro::Task<> FindProtocolController::_tryCandidates(Run run, WindowsServerBuilder builder, QStringList candidates)
{
    const json::Value* entry = locationEntry(builder.servers, run.domain);
    for (const QString& token : candidates) {
        if (run.gone())
            co_return;
        std::optional<VpnServer> server = buildFor(builder, entry, token);
        if (!server) {
            run.rebuild([&token](FindProtocolState& state) {
                state._reasons[token] = finder::notOfferedHere;
                state._steps[token] = FindStep::failed;
            });
            continue;
        }
        run.rebuild([&token](FindProtocolState& state) { state._steps[token] = FindStep::testing; });

        // A switch that cannot be saved leaves the manager on the previous transport: nothing of
        // this one can be tried then.
        const bool switched = co_await switchTransport(*run.container, token);
        if (run.gone()) {
            co_await _stop(run);
            co_return;
        }
        std::optional<QString> reason = finder::startFailed;
        if (switched)
            reason = co_await _connectAndVerify(run, std::move(*server), token);
        if (run.gone()) {
            co_await _stop(run);
            co_return;
        }

        if (!reason) {
            run.rebuild([&token](FindProtocolState& state) { state._steps[token] = FindStep::works; });
            co_await refreshServerList(*run.container);
            // Closed meanwhile: the tunnel stays up, but there is nobody left to give the winner to.
            if (run.gone())
                co_return;
            run.rebuild([&token](FindProtocolState& state) {
                state._winner = token;
                state._finished = true;
            });
            co_return;
        }
        run.rebuild([&token, &reason](FindProtocolState& state) {
            state._reasons[token] = *reason;
            state._steps[token] = FindStep::failed;
        });
        co_await _stop(run);
    }
    _fail(run);
}

QCoro::Task<std::optional<QString>> FindProtocolController::_connectAndVerify(Run run, VpnServer server, QString token)
{
    try {
        const std::shared_ptr<VPNManagerNotifier> manager = run.manager();
        co_await manager->startVPN(std::move(server));
    } catch (const std::exception&) {
        co_return finder::startFailed;
    }
    const TransportWindows windows = run.timings.windowsFor(token);
    if (!co_await _awaitConnected(run, windows.connectWait))
        co_return finder::noConnection;
    if (!co_await ProtocolFinder::onlineTest(run.timings.probe))
        co_return finder::noTraffic;
    if (!co_await _stableFor(run, windows.stableFor))
        co_return finder::dropped;
    co_return std::nullopt;
}

// A tunnel that fails at once is given up long before its wait ends; a driver that is still
// retrying (any other reading) gets the whole wait.
QCoro::Task<bool> FindProtocolController::_awaitConnected(Run run, milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    std::optional<qint64> downSince;
    while (milliseconds(clock.elapsed()) < limit && !run.gone()) {
        const VpnStatus status = run.status();
        if (status == VpnStatus::connected)
            co_return true;
        if (isDown(status)) {
            if (!downSince)
                downSince = clock.elapsed();
            if (milliseconds(clock.elapsed() - *downSince) >= run.timings.downGiveUp)
                co_return false;
        } else {
            downSince.reset();
        }
        co_await sleepFor(run.timings.pollInterval);
    }
    co_return false;
}

QCoro::Task<bool> FindProtocolController::_stableFor(Run run, milliseconds window)
{
    QElapsedTimer clock;
    clock.start();
    while (milliseconds(clock.elapsed()) < window && !run.gone()) {
        if (isDown(run.status()))
            co_return false;
        co_await sleepFor(run.timings.pollInterval);
    }
    co_return !run.gone();
}

// Bounded, and never a reason to stop the run: the next transport is tried all the same.
QCoro::Task<> FindProtocolController::_stop(Run run)
{
    if (!run.container)
        co_return;
    try {
        co_await withDeadline(stopHolding(run.manager()), run.timings.stopLimit);
    } catch (const std::exception&) {
    }
}

void FindProtocolController::_fail(const Run& run)
{
    if (run.gone())
        return;
    run.rebuild([](FindProtocolState& state) {
        state._finished = true;
        state._noneWorked = true;
    });
}

} // namespace quindle
