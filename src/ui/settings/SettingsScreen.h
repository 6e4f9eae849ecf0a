#pragma once

#include "SettingsPresentation.h"
#include "SettingsTimings.h"
#include "catalogue/ServerListNotifier.h"
#include "core/ProviderContainer.h"
#include "vpn/VPNManagerNotifier.h"

#include <QCoroTask>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace quindle {

class BusyButton;
class Navigator;
class PreferencesManager;
class _AccountCard;
class _FindProtocolRow;
class _ProtocolSelectorRow;
class _SettingsRow;
class _SettingsToggleRow;

// The settings page: the account card, the transport with its finder, auto-connect, the kill
// switch, the documentation, log-out and account deletion. It keeps the transport and the kill
// switch consistent: another transport turns the kill switch off, and the kill switch turned on
// from another transport switches to IKEv2. Transport and finder are locked while a tunnel is up or
// going down. Its few loaded values live in state(); everything else comes from the shared state,
// and every change updates the widgets in place.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(Navigator& navigator, QWidget* parent = nullptr);
    SettingsScreen(Navigator& navigator, SettingsTimings timings, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    const settings::_SettingsScreenState& state() const { return _state; }

    _AccountCard* accountCard() const { return _accountCard; }
    _ProtocolSelectorRow* protocolRow() const { return _protocolRow; }
    _FindProtocolRow* findProtocolRow() const { return _findRow; }
    _SettingsToggleRow* autoConnectRow() const { return _autoConnectRow; }
    _SettingsToggleRow* killSwitchRow() const { return _killSwitchRow; }
    _SettingsRow* documentationRow() const { return _docsRow; }
    BusyButton* logOutButton() const { return _logOutButton; }
    QPushButton* deleteAccountButton() const { return _deleteButton; }
    QLabel* versionLabel() const { return _version; }
    QScrollArea* scrollArea() const { return _scroll; }
    // A transport, kill-switch or finder change is under way (the others wait for it).
    bool isWorking() const { return _work != Work::none; }

    // The loads; each applies its value only while the screen is still shown.
    QCoro::Task<> _loadEmail();
    QCoro::Task<> _loadAutoConnect();
    QCoro::Task<> _loadProtocol();
    QCoro::Task<> _loadKillSwitch();
    QCoro::Task<> _loadVersion();

    QCoro::Task<> _setProtocol(QString token);
    QCoro::Task<> _setKillSwitch(bool on);
    QCoro::Task<> _setAutoConnect(bool on);
    QCoro::Task<> _findBestProtocol();
    QCoro::Task<> _openDocs();
    QCoro::Task<> _showLogoutDialog();
    QCoro::Task<> _showDeleteAccountDialog();

    // The IP address of the server the tunnel is connected to, or empty.
    QString _connectedIp() const;
    // Whether the screen is still part of the application: alive, and its route not closed.
    bool _stillShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Work { none, protocol, killSwitch, finder };

    void _build();
    QWidget* _buildContent();
    void _attachVpn();
    void _rebuild();
    void _beginWork(Work work, bool asking = false);
    void _endWork();
    void _report(const std::exception_ptr& failure);
    // Ends a change of transport or kill switch; true when its outcome is to be shown. A failure is
    // reported and what is really stored is read again instead.
    bool _endTransportWork(const std::exception_ptr& failure);
    // One stored value read for the page: `apply` takes it and the page is rebuilt, unless the page
    // has gone meanwhile; a read that fails is reported instead.
    template <typename T, typename Apply>
    QCoro::Task<> _loadStored(QCoro::Task<T> (PreferencesManager::*read)(), Apply apply);
    QCoro::Task<> _logOut();
    QCoro::Task<> _deleteAccount(std::shared_ptr<std::optional<DeleteAccountOutcome>> outcome);

    Navigator& _navigator;
    ProviderContainer& _container;
    SettingsTimings _timings;

    std::shared_ptr<VPNManagerNotifier> _vpn;
    StateHolder<VpnManagerState>::ListenerId _vpnListener = 0;
    std::shared_ptr<ServerListNotifier> _servers;
    StateHolder<ServerListState>::ListenerId _serversListener = 0;

    settings::_SettingsScreenState _state;
    Work _work = Work::none;
    // The change's question is still on screen: the rows wait, but nothing turns yet.
    bool _asking = false;
    bool _openingDocs = false;
    bool _accountAction = false;

    QScrollArea* _scroll = nullptr;
    _AccountCard* _accountCard = nullptr;
    _ProtocolSelectorRow* _protocolRow = nullptr;
    _FindProtocolRow* _findRow = nullptr;
    _SettingsToggleRow* _autoConnectRow = nullptr;
    _SettingsToggleRow* _killSwitchRow = nullptr;
    _SettingsRow* _docsRow = nullptr;
    BusyButton* _logOutButton = nullptr;
    QPushButton* _deleteButton = nullptr;
    QLabel* _version = nullptr;
};

} // namespace quindle
