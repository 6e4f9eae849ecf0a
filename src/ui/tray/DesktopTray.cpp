#include "DesktopTray.h"

#include "TrayHost.h"
#include "WindowControl.h"
#include "account/MembershipStateNotifier.h"
#include "catalogue/ServerListNotifier.h"
#include "core/Async.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "core/ProviderContainer.h"
#include "indicators/TaskbarOverlay.h"
#include "vpn/VPNManagerNotifier.h"

#include <QPointer>

namespace quindle {

DesktopTray::DesktopTray(ProviderContainer& container, WindowControl& window, TrayHost& host, TaskbarOverlay& overlay,
                         TrayTimings timings, QObject* parent)
    : QObject(parent)
    , _container(container)
    , _window(window)
    , _host(host)
    , _overlay(overlay)
    , _timings(timings)
{
    _listenToVpn();
    // A transport switch builds a new manager; the tray follows it.
    _container.onInstanceReplaced(vpnManagerProvider, this, [this] { _listenToVpn(); });
}

DesktopTray::~DesktopTray()
{
    // The tray's own connections go with this object; the manager outlives it and must forget it.
    _stopListening();
}

std::shared_ptr<VPNManagerNotifier> DesktopTray::_vpn() const
{
    return _container.read(vpnManagerProvider);
}

void DesktopTray::_stopListening()
{
    if (_listened)
        _listened->removeListener(_listener);
    _listened.reset();
}

void DesktopTray::_listenToVpn()
{
    std::optional<VpnManagerState> previous;
    if (_listened)
        previous = _listened->state();
    _stopListening();
    _listened = _vpn();
    _listener = _listened->addListener([this](const VpnManagerState& before, const VpnManagerState& next) {
        if (tray::needsSync(before, next))
            _syncTray(next.vpnStatus);
    });
    // The new instance starts from its own state, which counts as a replacement of the old one.
    if (previous && tray::needsSync(previous, _listened->state()))
        _syncTray(_listened->state().vpnStatus);
}

void DesktopTray::_initTray()
{
    if (!_registered) {
        connect(&_host, &TrayHost::pointer, this, &DesktopTray::onTrayPointer);
        connect(&_host, &TrayHost::menuItemChosen, this, &DesktopTray::onTrayMenuItemClick);
        _registered = true;
    }
    _syncTray(_vpn()->state().vpnStatus);
}

void DesktopTray::_syncTray(VpnStatus status)
{
    // The icon is gone for good once quitting has begun; setting it again would bring it back.
    if (_quitting)
        return;
    const std::optional<QString> country = tray::connectedCountry(_vpn()->state());
    const tray::TrayLook look = tray::lookFor(status, country);
    _host.setIcon(look.icon);
    _host.setToolTip(look.toolTip);
    _host.setMenu(tray::menuFor(status));
}

QCoro::Task<> DesktopTray::_showWindow()
{
    QPointer self = this;
    _window.show();
    _window.focus();
    co_await sleepFor(_timings.overlayAfterShow);
    if (self)
        co_await _refreshTaskbarOverlay();
}

QCoro::Task<> DesktopTray::_refreshTaskbarOverlay()
{
    const VpnManagerState& state = _vpn()->state();
    if (const auto look = tray::overlayFor(state.vpnStatus, tray::connectedCountry(state)))
        _overlay.set(look->icon, look->description);
    else
        _overlay.clear();
    co_return;
}

QCoro::Task<> DesktopTray::_trayToggleVpn()
{
    const std::shared_ptr<VPNManagerNotifier> vpn = _vpn();
    const VpnStatus status = vpn->state().vpnStatus;
    // The plan and the selection only matter for a tunnel that is down; reading them otherwise would
    // make their instances, and start a server-list fetch, for nothing.
    const bool down = !isActive(status);
    const bool planActive = down && _container.read(membershipStateProvider)->state().isActive;
    const VpnServerPtr selected = down ? _container.read(serverListProvider)->state().selectedServer : nullptr;
    switch (tray::toggleActionFor(status, planActive, selected != nullptr)) {
    case tray::ToggleAction::stopVpn:
        co_await vpn->stopVPN();
        break;
    case tray::ToggleAction::startVpn:
        co_await vpn->startVPN(*selected);
        break;
    case tray::ToggleAction::showWindow:
        co_await _showWindow();
        break;
    }
}

QCoro::Task<> DesktopTray::_trayQuit()
{
    QPointer self = this;
    // From here on the tray shows nothing and answers nothing: a choice made while the tunnel goes
    // down would be carried out by a process that is about to end.
    _quitting = true;
    _window.hide();
    try {
        _host.remove();
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Could not remove the tray icon: ") + failureText(error));
    }
    // No time limit: quitting waits until the tunnel is down.
    const std::shared_ptr<VPNManagerNotifier> vpn = _vpn();
    if (quitStopsTunnel(vpn->state().vpnStatus)) {
        try {
            co_await vpn->stopVPN();
        } catch (const std::exception& error) {
            diagnostic(QStringLiteral("Could not stop the tunnel on quit: ") + failureText(error));
        }
        if (!self)
            co_return;
    }
    _window.destroy();
}

void DesktopTray::onTrayPointer(tray::Pointer pointer)
{
    if (_quitting)
        return;
    switch (tray::commandFor(pointer)) {
    case tray::Command::showWindow:
        _showWindow();
        break;
    case tray::Command::popUpMenu:
        _host.popUpMenu();
        break;
    default:
        break;
    }
}

void DesktopTray::onTrayMenuItemClick(const QString& key)
{
    // Each choice runs at once from the state of that moment, even while an earlier one still runs.
    if (_quitting)
        return;
    switch (tray::commandForMenuKey(key)) {
    case tray::Command::showWindow:
        _showWindow();
        break;
    case tray::Command::toggleVpn:
        _trayToggleVpn();
        break;
    case tray::Command::quit:
        _trayQuit();
        break;
    default:
        break;
    }
}

} // namespace quindle
