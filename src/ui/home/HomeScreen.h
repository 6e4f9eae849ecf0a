#pragma once

#include "ConnectionLogDialog.h"
#include "HomePresentation.h"
#include "HomeTimings.h"
#include "HomeWindow.h"
#include "account/MembershipStateNotifier.h"
#include "catalogue/PublicIpProvider.h"
#include "catalogue/ServerListNotifier.h"
#include "core/ProviderContainer.h"
#include "vpn/VPNManagerNotifier.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace quindle {

class BrandGlobe;
class ElapsedText;
class KillSwitchBanner;
class LocationSidebar;
class Navigator;

// The dashboard: the location sidebar on the left and the connection panel on the right - the
// location about to be used or in use, the button that connects and disconnects, the connection's
// facts and the log. Besides answering presses it reacts to the tunnel on its own: it keeps the
// connection's start time, minimises and restores the window, keeps the taskbar overlay, raises
// the kill-switch banner after a lost connection, connects on launch when asked to, and offers the
// protocol finder. Everything shown is derived from the shared state; a change updates the
// widgets in place.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(Navigator& navigator, HomeTimings timings = {}, QWidget* parent = nullptr);
    ~HomeScreen() override;

    // Replaces what the screen does to its window (tests record it instead).
    void setHomeWindow(std::unique_ptr<HomeWindow> window);

    LocationSidebar* sidebar() const { return _sidebar; }
    // The open connection log, or null.
    ConnectionLogDialog* logDialog() const { return _logDialog; }

    // The view state, for tests.
    const QString& ovpnProtocol() const { return _ovpnProtocol; }
    bool killSwitchArmed() const { return _killSwitchArmed; }
    bool showsKillSwitchBanner() const { return _showKillSwitchBanner; }
    bool connectingTimerRunning() const;
    bool troubleOffered() const { return _troubleOffered; }
    bool busy() const { return _busy; }
    const std::optional<QDateTime>& connectedSince() const { return _connectedSince; }

    // Re-reads the saved OpenVPN protocol for the protocol row.
    QCoro::Task<> _loadOvpnProtocol();
    // Connects to `selection`, or sends the user to the subscription page, or asks for a selection.
    QCoro::Task<> _handleConnect(VpnServerPtr selection, std::shared_ptr<VPNManagerNotifier> manager);
    QCoro::Task<> _presentPaywall();
    void _showLog();
    QCoro::Task<> _trackConnectedSince(VpnStatus status);
    QCoro::Task<> _maybeAutoConnect();
    QCoro::Task<> _maybeShowPathfinderPromo();
    QCoro::Task<> _offerPathfinderOnTrouble();
    // True when the user accepts the offer.
    QCoro::Task<bool> _showPathfinderOffer(QString body, QString dismissLabel, QString title);
    QCoro::Task<> _runPathfinder();

    // Whether the screen is still part of the application: alive, and its route not closed.
    bool _stillShown() const;

private:
    void _build();
    QWidget* _buildPanel();
    QWidget* _buildInfoCard(QWidget* parent);
    void _attachVpn();
    void _attachMembership();
    void _onVpnState(const VpnManagerState& next);
    void _syncPublicIp(VpnStatus status);
    void _rebuild();
    void _paintMainButton(const home::MainButtonLook& look);
    void _onMainButton();
    QCoro::Task<> _stopThenConnect(std::shared_ptr<VPNManagerNotifier> manager, VpnServerPtr selection);
    QCoro::Task<> _armKillSwitch();
    void _followKillSwitch(bool enabled);
    void _restartConnectingTimer();
    void _cancelConnectingTimer();
    void _onSlowConnect();
    void _reconnectFromBanner();
    void _restoreInternet();
    void _openSettings();

    Navigator& _navigator;
    ProviderContainer& _container;
    HomeTimings _timings;
    std::unique_ptr<HomeWindow> _window;

    std::shared_ptr<VPNManagerNotifier> _vpn;
    StateHolder<VpnManagerState>::ListenerId _vpnListener = 0;
    std::shared_ptr<ServerListNotifier> _servers;
    StateHolder<ServerListState>::ListenerId _serversListener = 0;
    std::shared_ptr<MembershipStateNotifier> _membership;
    StateHolder<MembershipState>::ListenerId _membershipListener = 0;
    // Held only while the address is shown, so that each return to it looks it up afresh.
    Watch<PublicIpProvider> _publicIp;
    StateHolder<PublicIpState>::ListenerId _publicIpListener = 0;

    // The view state.
    QString _ovpnProtocol = QStringLiteral("UDP");
    bool _killSwitchArmed = false;
    // Counts the kill-switch changes saved while the screen lives, so an older read gives way.
    quint64 _killSwitchChanges = 0;
    bool _showKillSwitchBanner = false;
    QPointer<QTimer> _connectingTimer;
    bool _troubleOffered = false;
    bool _busy = false;
    std::optional<QString> _labelOverride;
    std::optional<QColor> _colorOverride;
    std::optional<QDateTime> _connectedSince;

    // The tunnel's status as of the last replacement the screen saw; nothing before the first.
    std::optional<VpnStatus> _lastStatus;
    // What the main button acts on: the state of the last rebuild.
    VpnStatus _statusAtRebuild = VpnStatus::disconnected;
    VpnServerPtr _selectionAtRebuild;
    QColor _paintedButtonColour;

    LocationSidebar* _sidebar = nullptr;
    KillSwitchBanner* _banner = nullptr;
    BrandGlobe* _globe = nullptr;
    QLabel* _title = nullptr;
    QLabel* _flag = nullptr;
    QLabel* _subtitle = nullptr;
    QPushButton* _mainButton = nullptr;
    QPushButton* _protocolRow = nullptr;
    QLabel* _protocolValue = nullptr;
    QWidget* _connectedRow = nullptr;
    ElapsedText* _elapsed = nullptr;
    QLabel* _ipIcon = nullptr;
    QLabel* _ipValue = nullptr;
    QPushButton* _logLink = nullptr;
    QPointer<ConnectionLogDialog> _logDialog;
};

} // namespace quindle
