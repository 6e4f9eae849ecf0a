/*
 * Carries out what the dashboard does in answer to the tunnel, the settings and the user's
 * presses. Listeners on the shared state lead to `changed`, after which lookToShow() builds the
 * panel's look and records the status and selection it was built from; a press acts on that
 * record. Tunnel updates pass through _onVpnState(), which remembers the last status and lets
 * home::statusReaction() decide what follows. Longer work runs as coroutines that can outlive this
 * object, so after a wait they test a QPointer to it, and that the screen is still shown, before
 * going on.
 */
#include "HomeReactions.h"

#include "app/ProcessValues.h"
#include "catalogue/TransportTokens.h"
#include "core/Async.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "finder/FindProtocolController.h"
#include "indicators/TrayPresentation.h"
#include "storage/PreferenceEvents.h"
#include "storage/PreferencesManager.h"
#include "vpn/TransportSwitch.h"
#include "vpn/VPNManagerWindowsIkev2.h"

#include <QTimer>

namespace quindle {

namespace {

// A process-wide switch that nothing in this client sets. While it is false, a lost connection
// raises the kill-switch banner and brings the window back.
constexpr bool lossReactionsHeld = false;

// Keeps anything unforeseen of a detached operation from escaping into the event loop.
QCoro::Task<> startDetached(std::shared_ptr<VPNManagerNotifier> manager, VpnServer server)
{
    try {
        // The coroutine holds its own reference to the manager, so a transport switch that
        // replaces it cannot destroy it in the middle of the start.
        co_await manager->startVPN(std::move(server));
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Starting the tunnel failed: ") + failureText(error));
    }
}

QCoro::Task<> stopDetached(std::shared_ptr<VPNManagerNotifier> manager)
{
    try {
        co_await manager->stopVPN();
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Stopping the tunnel failed: ") + failureText(error));
    }
}

// For callers that drop the task: a QCoro task starts running when called and goes on after its
// handle is gone, so its exceptions have to be caught inside.
QCoro::Task<> runDetached(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("A dashboard operation failed: ") + failureText(error));
    }
}

} // namespace

HomeReactions::HomeReactions(ProviderContainer& container, std::function<bool()> shown, HomeTimings timings,
                             std::unique_ptr<HomeWindow> window, std::unique_ptr<HomePrompts> prompts)
    : _container(container)
    , _shown(std::move(shown))
    , _timings(std::move(timings))
    , _window(std::move(window))
    , _prompts(std::move(prompts))
{
    _attachVpn();
    _servers = _container.read(serverListProvider);
    _serversListener = _servers->addListener([this](const ServerListState&, const ServerListState&) {
        // The saved protocol is read again with each change of the server list. The signal below
        // goes out without waiting for it; the load sends another when it is done.
        _loadOvpnProtocol();
        Q_EMIT changed();
    });
    _attachMembership();
    // A transport switch makes a new VPN manager; a log-out a new membership holder.
    _container.onInstanceReplaced(vpnManagerProvider, this, [this] {
        _attachVpn();
        // A listener hears only later changes, so the new manager's present state is passed on by
        // hand. The last status still stems from the old manager, so a connection lost in the
        // switch is seen as going down.
        _onVpnState(_vpn->state());
        _loadOvpnProtocol();
    });
    _container.onInstanceReplaced(membershipStateProvider, this, [this] {
        _attachMembership();
        Q_EMIT changed();
    });
    connect(&PreferenceEvents::instance(), &PreferenceEvents::killSwitchSaved, this, &HomeReactions::_followKillSwitch);
}

// The listeners capture this object by plain pointer, and the holders they sit on are shared and
// may live longer, so each one has to be taken off here.
HomeReactions::~HomeReactions()
{
    _cancelConnectingTimer();
    if (_vpn)
        _vpn->removeListener(_vpnListener);
    if (_servers)
        _servers->removeListener(_serversListener);
    if (_membership)
        _membership->removeListener(_membershipListener);
    if (_publicIp)
        _publicIp->removeListener(_publicIpListener);
}

void HomeReactions::start()
{
    // After the first frame, a connection that is already up (restored at start-up) gets its
    // start time.
    QTimer::singleShot(0, this, [this] {
        // Nothing has gone through _onVpnState() for a tunnel that was up before the listener was
        // added, so its start time is asked for here.
        if (_stillShown())
            _trackConnectedSince(_vpn->state().vpnStatus);
    });
    _maybeAutoConnect();
    _loadOvpnProtocol();
    _maybeShowPathfinderPromo();
}

void HomeReactions::setWindow(std::unique_ptr<HomeWindow> window)
{
    _window = std::move(window);
}

void HomeReactions::setPrompts(std::unique_ptr<HomePrompts> prompts)
{
    // A dialog opened through the earlier prompts may still be waiting when they are destroyed
    // here, so an implementation must not use its own members after a wait.
    _prompts = std::move(prompts);
}

bool HomeReactions::_stillShown() const
{
    return _shown();
}

// ---- shared state ----

void HomeReactions::_attachVpn()
{
    // The listener's handle belongs to the old manager, so it is used before both are overwritten.
    if (_vpn)
        _vpn->removeListener(_vpnListener);
    _vpn = _container.read(vpnManagerProvider);
    _vpnListener =
        _vpn->addListener([this](const VpnManagerState&, const VpnManagerState& next) { _onVpnState(next); });
}

void HomeReactions::_attachMembership()
{
    if (_membership)
        _membership->removeListener(_membershipListener);
    _membership = _container.read(membershipStateProvider);
    _membershipListener =
        _membership->addListener([this](const MembershipState&, const MembershipState&) { Q_EMIT changed(); });
}

// Runs each time a look is built, so it acts only when the need changes: repeated calls in the
// same status neither add a second listener nor start over.
void HomeReactions::_syncPublicIp(VpnStatus status)
{
    const bool wanted = watchesPublicIp(status);
    if (wanted && !_publicIp) {
        _publicIp = _container.watch(publicIpProvider);
        _publicIpListener =
            _publicIp->addListener([this](const PublicIpState&, const PublicIpState&) { Q_EMIT changed(); });
    } else if (!wanted && _publicIp) {
        // The listener goes first, because the reset gives up the only handle through which it
        // could be removed.
        _publicIp->removeListener(_publicIpListener);
        _publicIp.reset();
    }
}

home::PanelLook HomeReactions::lookToShow()
{
    const VpnManagerState& vpn = _vpn->state();
    // Kept for pressMainButton(): if the tunnel moves between this look and the press, the press
    // still does what the button said.
    _statusShown = vpn.vpnStatus;
    _selectionShown = _servers->state().selectedServer;
    // Has to come before the lookup is read, since it decides whether there is one for this
    // status.
    _syncPublicIp(vpn.vpnStatus);
    std::optional<PublicIpState> lookup;
    if (_publicIp)
        lookup = _publicIp->state();
    return home::panelLook(vpn, _selectionShown.get(), _membership->state().isActive, _state,
                           WindowsVpnConfig::transport, lookup);
}

// ---- the tunnel ----

void HomeReactions::_onVpnState(const VpnManagerState& next)
{
    const VpnStatus status = next.vpnStatus;
    // Compared with the status before, so this must precede the assignment below; the other way
    // round, no change would ever be noticed.
    const home::StatusReaction reaction = home::statusReaction(_lastStatus, status);
    _lastStatus = status;

    if (reaction.trackConnectedSince)
        _trackConnectedSince(status);
    if (reaction.cameUp) {
        // A tunnel that is back makes the banner untrue, however the connection was made.
        _state.killSwitchBanner = false;
        // Only the IKEv2 tunnel has a kill switch; whether it guards this connection is decided now.
        if (WindowsVpnConfig::transport == tokens::ikev2)
            _armKillSwitch();
        else
            _killSwitchArmed = false;
        // The finder connects and disconnects on its own; its dialog stays in front.
        if (!finderOpen())
            _window->minimise();
        _window->setOverlay(tray::overlayFor(VpnStatus::connected, tray::connectedCountry(next)));
    } else if (reaction.wentDown) {
        _window->setOverlay(std::nullopt);
        // Whoever stopped the tunnel (this button, the tray, a log-out) has the manager record it.
        if (home::raisesKillSwitchBanner(_killSwitchArmed, _vpn->stopRequested(), finderOpen(), lossReactionsHeld)) {
            _state.killSwitchBanner = true;
            // Announced before the window comes forward, so that a listener can put the banner in
            // place first.
            Q_EMIT changed();
            _window->bringToFront();
        }
    }

    switch (reaction.slowTimer) {
    case home::StatusReaction::SlowTimer::keep:
        break;
    case home::StatusReaction::SlowTimer::restart:
        _restartConnectingTimer();
        break;
    case home::StatusReaction::SlowTimer::cancel:
        _cancelConnectingTimer();
        break;
    }
    if (reaction.clearTroubleOffered)
        _troubleOffered = false;
    if (reaction.offerTrouble)
        _offerPathfinderOnTrouble();

    // Sent for each update, even one that leaves the status as it was, because the log grows
    // without a change of status.
    Q_EMIT logChanged(next.vpnLog);
    Q_EMIT changed();
}

QCoro::Task<> HomeReactions::_armKillSwitch()
{
    QPointer self = this;
    // Taken before the wait. If the user turns the switch off while the old "on" is still being
    // read, _followKillSwitch() makes this ticket stale and the old value is dropped.
    const LatestRun::Ticket changes = _killSwitchChanges.latest();
    bool enabled = false;
    try {
        enabled = co_await PreferencesManager().getKillSwitch();
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Could not read the kill switch setting: ") + failureText(error));
        co_return;
    }
    // A change saved meanwhile is newer than what was read.
    if (!self || !_stillShown() || !_killSwitchChanges.isLatest(changes))
        co_return;
    _killSwitchArmed = enabled;
}

void HomeReactions::_followKillSwitch(bool enabled)
{
    // The switch turned on or off while a connection is up guards it, or no longer, from now on.
    _killSwitchChanges.overtake();
    _killSwitchArmed = enabled && WindowsVpnConfig::transport == tokens::ikev2;
    // Turned off, the block is lifted on the system as well: the banner's words would be untrue.
    if (!enabled && _state.killSwitchBanner)
        _hideBanner();
}

void HomeReactions::_hideBanner()
{
    _state.killSwitchBanner = false;
    Q_EMIT changed();
}

void HomeReactions::_restartConnectingTimer()
{
    // Stops the clock of an earlier attempt, so that no more than one is ever running.
    _cancelConnectingTimer();
    _connectingTimer = new QTimer(this);
    _connectingTimer->setSingleShot(true);
    _connectingTimer->setInterval(_timings.slowConnect);
    connect(_connectingTimer, &QTimer::timeout, this, &HomeReactions::_onSlowConnect);
    _connectingTimer->start();
}

void HomeReactions::_cancelConnectingTimer()
{
    if (_connectingTimer) {
        _connectingTimer->stop();
        _connectingTimer->deleteLater();
    }
    _connectingTimer = nullptr;
}

bool HomeReactions::connectingTimerRunning() const
{
    // A single-shot timer that has fired is still held here, so the pointer alone does not say
    // that it is running.
    return _connectingTimer && _connectingTimer->isActive();
}

void HomeReactions::_onSlowConnect()
{
    // The status is read afresh, as the offer is meant only for an attempt still under way. If
    // that attempt fails later, `_troubleOffered` keeps the failure from making a second offer.
    if (_stillShown() && _vpn->state().vpnStatus == VpnStatus::connecting)
        _offerPathfinderOnTrouble();
}

// ---- the panel's presses ----

void HomeReactions::pressMainButton()
{
    if (_state.busy)
        return;
    // Desktops have no haptic tap to request.
    const VpnStatus status = _statusShown;
    const VpnServerPtr selection = _selectionShown;
    // Held as a copy, so the work begun below stays with the manager in place at the press.
    const std::shared_ptr<VPNManagerNotifier> manager = _vpn;
    switch (home::pressActionFor(status)) {
    case home::PressAction::stop:
        stopDetached(manager);
        break;
    case home::PressAction::stopThenConnect:
        _stopThenConnect(manager, selection);
        break;
    case home::PressAction::connect:
        runDetached(_handleConnect(selection, manager));
        break;
    }

    _state.busy = true;
    // Uses the status taken at the press. The work started above runs at once up to its first wait
    // and may already have moved the tunnel, which would give a label for a different press.
    _state.buttonOverride = home::pressOverride(status, _membership->state().isActive, selection != nullptr);
    Q_EMIT changed();
    // Lock and override end together, after which the button shows the tunnel's real status again.
    // The timer is bound to this object and does not fire once it is destroyed.
    QTimer::singleShot(_timings.buttonLock, this, [this] {
        if (!_stillShown())
            return;
        _state.busy = false;
        _state.buttonOverride.reset();
        Q_EMIT changed();
    });
}

QCoro::Task<> HomeReactions::_stopThenConnect(std::shared_ptr<VPNManagerNotifier> manager, VpnServerPtr selection)
{
    QPointer self = this;
    try {
        co_await manager->stopVPN();
    } catch (const std::exception& error) {
        // A failed stop is only noted; the connect still goes ahead.
        diagnostic(QStringLiteral("Stopping the tunnel failed: ") + failureText(error));
    }
    if (!self || !_stillShown())
        co_return;
    // The current manager, not the one that was stopped: a transport switch during the wait may
    // have replaced it.
    co_await _handleConnect(std::move(selection), _vpn);
}

QCoro::Task<> HomeReactions::_handleConnect(VpnServerPtr selection, std::shared_ptr<VPNManagerNotifier> manager)
{
    // The plan is checked before the selection, so a user with neither gets the subscription page
    // and not the request to pick a server. pressOverride() asks for both as well, so neither case
    // shows "Connecting…".
    if (!_membership->state().isActive) {
        co_await _presentPaywall();
        co_return;
    }
    if (!selection) {
        _prompts->showMessage(home::texts::selectFirst, MessageTone::error);
        co_return;
    }
    // The manager turns every failure into state; nothing here waits for the tunnel.
    startDetached(std::move(manager), *selection);
}

QCoro::Task<> HomeReactions::_presentPaywall()
{
    co_await _prompts->presentPaywall();
}

void HomeReactions::openSettings()
{
    _container.read(navIndexProvider)->set(1);
}

void HomeReactions::reconnectFromBanner()
{
    // A copy of the server, preferring the present selection to the one the tunnel last used. With
    // neither, the press only puts the banner away.
    std::optional<VpnServer> target;
    if (const VpnServerPtr selection = _servers->state().selectedServer)
        target = *selection;
    else
        target = _vpn->state().connectedServer;
    if (target)
        startDetached(_vpn, *target);
    _hideBanner();
}

void HomeReactions::restoreInternet()
{
    // Never fails; the tunnel stays down.
    VPNManagerWindowsIkev2::disableKillSwitch();
    _hideBanner();
}

// ---- reactions ----

QCoro::Task<> HomeReactions::_loadOvpnProtocol()
{
    QPointer self = this;
    std::optional<QString> saved;
    try {
        saved = co_await PreferencesManager().getOpenVPNProtocol();
    } catch (const std::exception& error) {
        // A failed read leaves the protocol kept so far, which is "UDP" until a first load
        // succeeds.
        diagnostic(QStringLiteral("Could not read the OpenVPN protocol: ") + failureText(error));
        co_return;
    }
    if (!self || !_stillShown())
        co_return;
    _state.ovpnProtocol = home::ovpnProtocolFrom(saved);
    Q_EMIT changed();
}

// Keeps the start time in step with the tunnel, both the saved one and the one on screen.
// Connected loads it, connecting clears both, and disconnected, invalid or error drops only the
// one on screen. Reasserting and disconnecting change nothing, so a connection that goes from
// connected to reasserting and back keeps its clock.
QCoro::Task<> HomeReactions::_trackConnectedSince(VpnStatus status)
{
    QPointer self = this;
    PreferencesManager preferences;
    try {
        if (status == VpnStatus::connected) {
            // Already counting: a return from reasserting must not read or replace the time.
            if (_state.connectedSince)
                co_return;
            const QDateTime since = co_await preferences.connectedSinceOrNow();
            // A tunnel that went down meanwhile must not leave its start time behind for the next one.
            if (!self || !_stillShown() || _vpn->state().vpnStatus != VpnStatus::connected)
                co_return;
            _state.connectedSince = since;
            Q_EMIT changed();
            co_return;
        }
        if (status == VpnStatus::connecting) {
            co_await preferences.clearConnectedSince();
            if (!self)
                co_return;
        }
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Could not keep the connection's start time: ") + failureText(error));
        // The shown time is still dropped below when clearing the saved one failed, so this object
        // is touched again and has to exist.
        if (!self)
            co_return;
    }
    const bool ends = status == VpnStatus::connecting || status == VpnStatus::disconnected ||
                      status == VpnStatus::invalid || status == VpnStatus::error;
    if (ends && _stillShown() && _state.connectedSince) {
        _state.connectedSince.reset();
        Q_EMIT changed();
    }
}

QCoro::Task<> HomeReactions::_maybeAutoConnect()
{
    QPointer self = this;
    try {
        const bool autoConnect = co_await PreferencesManager().getAutoConnect();
        if (!autoConnect || !self || !_stillShown())
            co_return;
        co_await sleepFor(_timings.autoConnectWait);
        if (!self || !_stillShown())
            co_return;
        // Only a plainly disconnected tunnel is started; one in error or already engaged is left
        // to the user.
        if (_vpn->state().vpnStatus != VpnStatus::disconnected)
            co_return;
        if (!_membership->state().isActive)
            co_return;
        // The selection arrives with the first server list; it is waited for a few seconds, no more.
        for (int round = 0; round < _timings.autoConnectRounds; ++round) {
            if (!self || !_stillShown())
                co_return;
            // Asked again each round, because the user may have connected by hand while the
            // selection was awaited.
            if (_vpn->state().vpnStatus != VpnStatus::disconnected)
                co_return;
            if (const VpnServerPtr selection = _servers->state().selectedServer) {
                startDetached(_vpn, *selection);
                co_return;
            }
            co_await sleepFor(_timings.autoConnectRound);
        }
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Auto-connect failed: ") + failureText(error));
    }
}

QCoro::Task<> HomeReactions::_maybeShowPathfinderPromo()
{
    QPointer self = this;
    try {
        PreferencesManager preferences;
        // No check of `self` is needed right after this wait, as the next step uses only the
        // coroutine's own preferences.
        if (co_await preferences.getPathfinderPromoShown())
            co_return;
        // With auto-connect on the promotion stays away, so the two start-up tasks do not compete
        // for the tunnel.
        if (co_await preferences.getAutoConnect() || !self || !_stillShown())
            co_return;
        co_await sleepFor(_timings.promotionWait);
        if (!self || !_stillShown())
            co_return;
        // This return comes before the promotion is marked as shown, so a user without a plan, or
        // already connecting, can still get it at a later start.
        if (!_membership->state().isActive || _vpn->state().vpnStatus != VpnStatus::disconnected)
            co_return;
        // Marked before it shows, so that it never shows twice, whatever the answer.
        co_await preferences.setPathfinderPromoShown();
        if (!self || !_stillShown())
            co_return;
        const bool accepted = co_await _showPathfinderOffer(home::texts::promotionBody, home::texts::promotionDismiss,
                                                            home::texts::promotionTitle);
        if (accepted && self && _stillShown())
            co_await _runPathfinder();
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("The Pathfinder promotion failed: ") + failureText(error));
    }
}

QCoro::Task<> HomeReactions::_offerPathfinderOnTrouble()
{
    if (!_stillShown() || _troubleOffered || finderOpen())
        co_return;
    QPointer self = this;
    // Set before the first wait, so that a second trigger arriving meanwhile is turned away. It
    // stays set after a refusal and is cleared only once a connection is up: a row of failed
    // attempts makes one offer.
    _troubleOffered = true;
    // After the frame that shows the failure.
    co_await yieldToEventLoop();
    if (!self || !_stillShown())
        co_return;
    try {
        const bool accepted = co_await _showPathfinderOffer(home::texts::troubleBody, home::texts::troubleDismiss,
                                                            home::texts::troubleTitle);
        if (accepted && self && _stillShown())
            co_await _runPathfinder();
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("The Pathfinder offer failed: ") + failureText(error));
    }
}

QCoro::Task<bool> HomeReactions::_showPathfinderOffer(QString body, QString dismissLabel, QString title)
{
    // The order differs from this method's own: title first here, last there. All three are
    // strings, so a mix-up would still compile.
    co_return co_await _prompts->offerPathfinder(std::move(title), std::move(body), std::move(dismissLabel));
}

QCoro::Task<> HomeReactions::_runPathfinder()
{
    QPointer self = this;
    // The container outlives the screen; the switch back below may have to run after it has gone.
    ProviderContainer& container = _container;
    const VpnServerPtr selection = _servers->state().selectedServer;
    // The finder needs a server to test against; without one the user is taken to the same page as
    // a press on the protocol row.
    if (!selection) {
        openSettings();
        co_return;
    }
    try {
        // Read before the finder runs, since the finder changes the transport as it goes.
        const QString remembered = co_await currentDesktopToken();
        if (!self || !_stillShown())
            co_return;
        const std::optional<QString> winner = co_await _prompts->findProtocol(*selection, container, _timings.finder);
        // A winner stays in place as the new transport, so there is nothing to put back.
        if (winner || !self || !_stillShown())
            co_return;
        // Nothing worked or the user gave up: the transport the finder left behind is the last one
        // it tried, not the user's. The location list goes back with it: the one in place may have
        // been built for the finder's winner, and would leave the user's transport nothing to connect.
        if (co_await currentDesktopToken() != remembered)
            co_await applyWindowsTransport(container, remembered);
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("The Pathfinder run failed: ") + failureText(error));
    }
}

} // namespace quindle
