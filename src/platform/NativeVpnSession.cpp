#include "NativeVpnSession.h"

namespace quindle::nativevpn {

namespace {

const std::string invalidServerCode = "INVALID_SERVER_IP";
const std::string killSwitchCode = "KILL_SWITCH";

} // namespace

NativeVpnSession::NativeVpnSession(Dialer& dialer, FilterEngine& filters, HostEvents& events, ErrorText errorText)
    : _dialer(dialer)
    , _filters(filters)
    , _events(events)
    , _errorText(std::move(errorText))
{
}

void NativeVpnSession::startVpn(const DialRequest& request, const Reply& reply)
{
    // A new start replaces whatever is up or under way; its reports are stale from here on.
    if (_phase != Phase::idle)
        _dialer.hangUp(_entry);
    _phase = Phase::idle;
    ++_number;
    if (!request.entry.empty())
        _entry = request.entry;

    _killSwitchBeforeStart = killSwitchInstalled(_filters);
    if (request.killSwitch) {
        // Traffic is blocked before the dial, so nothing leaks while the tunnel comes up; the
        // server stays reachable for the dial itself. A user who asked for the kill switch is not
        // connected without it.
        const KillSwitchRequest wanted{.serverIp = request.serverIp, .allowLan = request.allowLan};
        if (const auto problem = _applyKillSwitch(wanted, false)) {
            _log(warning(problem->message));
            return reply(Answer::refusal(problem->code, problem->message));
        }
        _killSwitch = wanted;
    } else {
        _killSwitch.reset();
        if (_killSwitchBeforeStart)
            _liftKillSwitchLogged();
    }

    if (const std::uint32_t error = _dialer.dial(request, _number)) {
        _undoStartKillSwitch();
        const std::string systemText = oneLine(_systemText(error));
        return reply(Answer::refusal(
            codeText(error), systemText.empty() ? withReason(problems::connectionFailed, error, {}) : systemText));
    }
    _phase = Phase::dialling;
    reply(Answer::done());
    _log(lines::dialling);
    _status(status::connecting);
}

void NativeVpnSession::stopVpn(const Reply& reply)
{
    _phase = Phase::stopping;
    ++_number;
    _status(status::disconnecting);
    // Answer before the tunnel is down: the application starts listening for "disconnected" when
    // the answer arrives, and would miss an earlier one.
    reply(Answer::done());
    _log(lines::disconnecting);

    const std::uint32_t error = _dialer.hangUp(_entry);
    // The user's own disconnect gives the internet back; only a lost connection keeps it blocked.
    _killSwitch.reset();
    if (killSwitchInstalled(_filters))
        _liftKillSwitchLogged();
    _phase = Phase::idle;
    if (error) {
        _log(warning(_reason(problems::disconnectFailed, error)));
        _status(errorStatus(error), true);
        return;
    }
    _log(lines::disconnected);
    _status(status::disconnected, true);
}

void NativeVpnSession::enableKillSwitch(const KillSwitchRequest& request, const Reply& reply)
{
    if (const auto problem = _applyKillSwitch(request, _phase == Phase::connected)) {
        _log(warning(problem->message));
        return reply(Answer::refusal(problem->code, problem->message));
    }
    _killSwitch = request;
    _log(lines::killSwitchOn);
    reply(Answer::done());
}

void NativeVpnSession::disableKillSwitch(const Reply& reply)
{
    _killSwitch.reset();
    if (!killSwitchInstalled(_filters))
        return reply(Answer::done());
    if (const auto problem = _liftKillSwitch()) {
        _log(warning(problem->message));
        return reply(Answer::refusal(problem->code, problem->message));
    }
    _log(lines::killSwitchOff);
    reply(Answer::done());
}

void NativeVpnSession::restoreConnection(const RestoreRequest& request, const Reply& reply)
{
    const KillSwitchRequest wanted{.serverIp = request.serverIp, .allowLan = request.allowLan};
    if (_phase != Phase::connected) {
        if (_phase != Phase::idle || !_dialer.adopt(_entry)) {
            // The kill switch of a lost connection stays, unless the user has turned it off since.
            if (!request.killSwitch && killSwitchInstalled(_filters))
                _liftKillSwitchLogged();
            return reply(Answer::of(false));
        }
        _phase = Phase::connected;
        _dialer.watch(++_number);
    }

    if (request.killSwitch) {
        _killSwitch = wanted;
        if (const auto problem = _applyKillSwitch(wanted, true))
            _log(warning(problem->message));
    } else {
        _killSwitch.reset();
        if (killSwitchInstalled(_filters))
            _liftKillSwitchLogged();
    }
    reply(Answer::of(true));
    _log(lines::reattached);
    _status(status::connected);
}

void NativeVpnSession::dialState(std::uint64_t number, std::uint32_t state, std::uint32_t error)
{
    if (number != _number || _phase != Phase::dialling)
        return;
    if (error) {
        _dialFailed(error);
        return;
    }
    const auto dialState = static_cast<DialState>(state);
    switch (stepOf(dialState)) {
    case DialStep::progress:
        if (const auto line = progressLine(dialState))
            _log(*line);
        _status(status::connecting);
        return;
    case DialStep::needsUser:
        _dialFailed(interactionNeededError);
        return;
    case DialStep::connected:
        _connected();
        return;
    case DialStep::disconnected:
        // Ended without an error before it was up: nothing to tell but that it is down.
        _dialer.hangUp(_entry);
        _phase = Phase::idle;
        _undoStartKillSwitch();
        _log(lines::disconnected);
        _status(status::disconnected);
        return;
    }
}

void NativeVpnSession::connectionEnded(std::uint64_t number)
{
    if (number != _number || _phase != Phase::connected || _dialer.holdsLiveConnection())
        return;
    // Releases what the system still keeps of the connection; the kill switch stays as it is.
    _dialer.hangUp(_entry);
    _phase = Phase::idle;
    ++_number;
    _log(killSwitchInstalled(_filters) ? lines::lostBehindKillSwitch : lines::lost);
    _status(status::disconnected);
}

void NativeVpnSession::_dialFailed(std::uint32_t code)
{
    // The system keeps a failed dial's resources until it is hung up.
    _dialer.hangUp(_entry);
    _phase = Phase::idle;
    ++_number;
    _undoStartKillSwitch();
    _log(warning(_reason(problems::connectionFailed, code)));
    _status(errorStatus(code));
}

void NativeVpnSession::_connected()
{
    _phase = Phase::connected;
    _dialer.watch(_number);
    if (_killSwitch) {
        if (const auto problem = _applyKillSwitch(*_killSwitch, true)) {
            // A kill switch that shuts out its own tunnel would leave the user connected to nothing.
            _log(warning(problem->message));
            _killSwitch.reset();
            _liftKillSwitchLogged();
        }
    }
    _log(lines::connected);
    _status(status::connected);
}

std::optional<NativeVpnSession::Problem> NativeVpnSession::_applyKillSwitch(const KillSwitchRequest& request,
                                                                            bool withTunnel)
{
    KillSwitchSettings settings{.serverIp = request.serverIp, .allowLan = request.allowLan};
    if (withTunnel) {
        settings.tunnelInterface = _dialer.tunnelInterface(_entry);
        if (!settings.tunnelInterface)
            return Problem{killSwitchCode, std::string(problems::tunnelInterfaceMissing)};
    }
    const auto plan = planKillSwitch(settings);
    if (!plan)
        return Problem{invalidServerCode, std::string(problems::killSwitchNotOn) + ": the server address \"" +
                                              request.serverIp + "\" is not an IP address"};
    if (const std::uint32_t error = applyKillSwitch(_filters, *plan))
        return Problem{codeText(error), _reason(problems::killSwitchNotOn, error)};
    return std::nullopt;
}

std::optional<NativeVpnSession::Problem> NativeVpnSession::_liftKillSwitch()
{
    if (const std::uint32_t error = liftKillSwitch(_filters))
        return Problem{codeText(error), _reason(problems::killSwitchNotOff, error)};
    return std::nullopt;
}

void NativeVpnSession::_liftKillSwitchLogged()
{
    if (const auto problem = _liftKillSwitch())
        _log(warning(problem->message));
}

void NativeVpnSession::_undoStartKillSwitch()
{
    if (!_killSwitch || _killSwitchBeforeStart)
        return;
    _killSwitch.reset();
    _liftKillSwitchLogged();
}

void NativeVpnSession::_status(std::string_view text, bool evenIfUnchanged)
{
    if (text == _lastStatus && !evenIfUnchanged)
        return;
    _lastStatus = std::string(text);
    _events.status(_lastStatus);
}

void NativeVpnSession::_log(std::string_view line)
{
    _events.log(std::string(line));
}

std::string NativeVpnSession::_systemText(std::uint32_t code)
{
    return _errorText ? _errorText(code) : std::string();
}

std::string NativeVpnSession::_reason(std::string_view what, std::uint32_t code)
{
    return withReason(what, code, _systemText(code));
}

} // namespace quindle::nativevpn
