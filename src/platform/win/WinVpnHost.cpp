/*
 * Runs the VPN session on a worker thread of its own. Calls from the client and reports from the
 * system's threads are both posted to that worker as jobs, so the session handles them one at a
 * time and needs no locking. Calls and reports therefore take effect in the order they were
 * posted.
 */
#include "WinVpnHost.h"

#include "RasDialer.h"
#include "SerialWorker.h"
#include "WfpFilterEngine.h"
#include "WinText.h"

namespace quindle::winvpn {

struct WinVpnHost::Parts {
    explicit Parts(nativevpn::HostEvents& events)
        : dialer(DialerReports{
              .dialState =
                  [this](std::uint64_t number, std::uint32_t state, std::uint32_t error) {
                      // Arrives on a system thread, so the values are copied into a job and the
                      // session is not touched here.
                      worker.post([this, number, state, error] { session.dialState(number, state, error); });
                  },
              .connectionEnded =
                  [this](std::uint64_t number) { worker.post([this, number] { session.connectionEnded(number); }); },
          })
        , session(dialer, filters, events, &systemErrorText)
    {
    }

    // The worker's thread is the only one that touches the session: it stops before anything else
    // is taken apart, and the system's late reports then go nowhere.
    ~Parts() { worker.stop(); }

    // Declaration order matters: the dialler's reports post to the worker, which must exist before
    // it and outlive it, and the session refers to both the dialler and the filters, so it is
    // built last and destroyed first.
    SerialWorker worker;
    WfpFilterEngine filters;
    RasDialer dialer;
    nativevpn::NativeVpnSession session;
};

WinVpnHost::WinVpnHost(nativevpn::HostEvents& events)
    : _parts(std::make_unique<Parts>(events))
{
}

WinVpnHost::~WinVpnHost() = default;

void WinVpnHost::startVpn(nativevpn::DialRequest request, nativevpn::Reply reply)
{
    // The plain pointer stays valid for the job, since Parts stops the worker before its members
    // are destroyed.
    _parts->worker.post([parts = _parts.get(), request = std::move(request), reply = std::move(reply)] {
        parts->session.startVpn(request, reply);
    });
}

void WinVpnHost::stopVpn(nativevpn::Reply reply)
{
    _parts->worker.post([parts = _parts.get(), reply = std::move(reply)] { parts->session.stopVpn(reply); });
}

void WinVpnHost::enableKillSwitch(nativevpn::KillSwitchRequest request, nativevpn::Reply reply)
{
    _parts->worker.post([parts = _parts.get(), request = std::move(request), reply = std::move(reply)] {
        parts->session.enableKillSwitch(request, reply);
    });
}

void WinVpnHost::disableKillSwitch(nativevpn::Reply reply)
{
    _parts->worker.post([parts = _parts.get(), reply = std::move(reply)] { parts->session.disableKillSwitch(reply); });
}

void WinVpnHost::restoreConnection(nativevpn::RestoreRequest request, nativevpn::Reply reply)
{
    _parts->worker.post([parts = _parts.get(), request = std::move(request), reply = std::move(reply)] {
        parts->session.restoreConnection(request, reply);
    });
}

} // namespace quindle::winvpn
