#pragma once

#include "SettingsController.h"
#include "SettingsTimings.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;

namespace quindle {

class BusyButton;
class Navigator;
class _AccountCard;
class _FindProtocolRow;
class _ProtocolSelectorRow;
class _SettingsRow;
class _SettingsToggleRow;

// The settings page: the account card, the VPN card (transport, finder, auto-connect, kill switch),
// the documentation, log-out and account deletion. It lays them out and draws them again from its
// controller, which holds what the page does; the transport and the finder are locked while a
// tunnel is up or going down, and every change updates the widgets in place.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(Navigator& navigator, QWidget* parent = nullptr);
    SettingsScreen(Navigator& navigator, SettingsTimings timings, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    SettingsController& controller() const { return *_controller; }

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _build(ProviderContainer& container);
    QWidget* _buildContent(ProviderContainer& container);
    void _rebuild();

    // Destroyed before the widgets, which go with the page's base: an operation never resumes onto
    // a page half taken down.
    std::unique_ptr<SettingsController> _controller;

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
