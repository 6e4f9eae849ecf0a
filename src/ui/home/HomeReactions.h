#pragma once

#include "HomePresentation.h"
#include "HomePrompts.h"
#include "HomeTimings.h"
#include "HomeWindow.h"
#include "account/MembershipStateNotifier.h"
#include "catalogue/PublicIpProvider.h"
#include "catalogue/ServerListNotifier.h"
#include "core/LatestRun.h"
#include "core/ProviderContainer.h"
#include "vpn/VPNManagerNotifier.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace quindle {

// The dashboard's decisions over time. Besides answering the panel's presses it reacts to the
// tunnel on its own: it keeps the connection's start time, minimises and restores the window, keeps
// the taskbar overlay, raises the kill-switch banner after a lost connection, connects on launch
// when asked to, and offers the protocol finder. It reaches the window through a HomeWindow and
// dialogs and messages through HomePrompts; what the panel shows it hands out as a look.
class HomeReactions : public QObject {
    Q_OBJECT
public:
    // `shown` tells whether the screen is still part of the application: nothing is started for a
    // screen that is not.
    HomeReactions(ProviderContainer& container, std::function<bool()> shown, HomeTimings timings,
                  std::unique_ptr<HomeWindow> window, std::unique_ptr<HomePrompts> prompts);
    ~HomeReactions() override;

    // Once the screen listens: the start-up reactions (the start time of a connection restored at
    // start-up, auto-connect, the saved protocol, the promotion).
    void start();

    void setWindow(std::unique_ptr<HomeWindow> window);
    void setPrompts(std::unique_ptr<HomePrompts> prompts);

    // The look to show now. A press of the main button acts on the state it was made from.
    home::PanelLook lookToShow();
    const VpnManagerState& vpnState() const { return _vpn->state(); }

    const QString& ovpnProtocol() const { return _state.ovpnProtocol; }
    bool killSwitchArmed() const { return _killSwitchArmed; }
    bool showsKillSwitchBanner() const { return _state.killSwitchBanner; }
    bool connectingTimerRunning() const;
    bool troubleOffered() const { return _troubleOffered; }
    bool busy() const { return _state.busy; }
    const std::optional<QDateTime>& connectedSince() const { return _state.connectedSince; }

    // The panel's presses.
    void pressMainButton();
    void openSettings();
    void reconnectFromBanner();
    void restoreInternet();

    // Finds a protocol for the selection (the offers start it once accepted); without a selection,
    // opens the settings.
    QCoro::Task<> _runPathfinder();

    // Whether the screen is still part of the application: alive, and its route not closed.
    bool _stillShown() const;

Q_SIGNALS:
    // What lookToShow() hands out has changed.
    void changed();
    void logChanged(const QString& log);

private:
    // Re-reads the saved OpenVPN protocol for the protocol row.
    QCoro::Task<> _loadOvpnProtocol();
    // Connects to `selection`, or sends the user to the subscription page, or asks for a selection.
    QCoro::Task<> _handleConnect(VpnServerPtr selection, std::shared_ptr<VPNManagerNotifier> manager);
    QCoro::Task<> _presentPaywall();
    QCoro::Task<> _trackConnectedSince(VpnStatus status);
    QCoro::Task<> _maybeAutoConnect();
    QCoro::Task<> _maybeShowPathfinderPromo();
    QCoro::Task<> _offerPathfinderOnTrouble();
    // True when the user accepts the offer.
    QCoro::Task<bool> _showPathfinderOffer(QString body, QString dismissLabel, QString title);
    void _attachVpn();
    void _attachMembership();
    void _onVpnState(const VpnManagerState& next);
    void _syncPublicIp(VpnStatus status);
    QCoro::Task<> _stopThenConnect(std::shared_ptr<VPNManagerNotifier> manager, VpnServerPtr selection);
    QCoro::Task<> _armKillSwitch();
    void _followKillSwitch(bool enabled);
    void _restartConnectingTimer();
    void _cancelConnectingTimer();
    void _onSlowConnect();
    void _hideBanner();

    ProviderContainer& _container;
    std::function<bool()> _shown;
    HomeTimings _timings;
    std::unique_ptr<HomeWindow> _window;
    std::unique_ptr<HomePrompts> _prompts;

    std::shared_ptr<VPNManagerNotifier> _vpn;
    StateHolder<VpnManagerState>::ListenerId _vpnListener = 0;
    std::shared_ptr<ServerListNotifier> _servers;
    StateHolder<ServerListState>::ListenerId _serversListener = 0;
    std::shared_ptr<MembershipStateNotifier> _membership;
    StateHolder<MembershipState>::ListenerId _membershipListener = 0;
    // Held only while the address is shown, so that each return to it looks it up afresh.
    Watch<PublicIpProvider> _publicIp;
    StateHolder<PublicIpState>::ListenerId _publicIpListener = 0;

    home::ScreenState _state;
    bool _killSwitchArmed = false;
    // Counts the kill-switch changes saved while the screen lives, so an older read gives way.
    // A saved change of the kill switch overtakes a read of it that is still under way.
    LatestRun _killSwitchChanges;
    QPointer<QTimer> _connectingTimer;
    bool _troubleOffered = false;

    // The tunnel's status as of the last replacement seen; nothing before the first.
    std::optional<VpnStatus> _lastStatus;
    // What the main button acts on: the state of the last look handed out.
    VpnStatus _statusShown = VpnStatus::disconnected;
    VpnServerPtr _selectionShown;
};

} // namespace quindle
