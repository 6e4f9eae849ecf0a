#pragma once

#include "core/StateHolder.h"
#include "indicators/TrayPresentation.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace quindle {

class ProviderContainer;
class TaskbarOverlay;
class TrayHost;
class VPNManagerNotifier;
class WindowControl;

struct TrayTimings {
    // Between showing the window and setting its taskbar overlay, which needs the taskbar button.
    std::chrono::milliseconds overlayAfterShow{200};
};

// The application's face while its window is hidden: keeps the tray icon, tooltip and menu in step
// with the tunnel and carries out the menu's show, connect / disconnect and quit.
class DesktopTray : public QObject {
    Q_OBJECT
public:
    DesktopTray(ProviderContainer& container, WindowControl& window, TrayHost& host, TaskbarOverlay& overlay,
                TrayTimings timings = {}, QObject* parent = nullptr);
    ~DesktopTray() override;

    // Registers with the tray and shows the current state.
    void _initTray();
    void _syncTray(VpnStatus status);
    QCoro::Task<> _showWindow();
    QCoro::Task<> _refreshTaskbarOverlay();
    QCoro::Task<> _trayToggleVpn();
    QCoro::Task<> _trayQuit();

    void onTrayPointer(tray::Pointer pointer);
    void onTrayMenuItemClick(const QString& key);

private:
    void _listenToVpn();
    void _stopListening();
    std::shared_ptr<VPNManagerNotifier> _vpn() const;

    ProviderContainer& _container;
    WindowControl& _window;
    TrayHost& _host;
    TaskbarOverlay& _overlay;
    TrayTimings _timings;
    // The instance listened to, which a transport switch replaces.
    std::shared_ptr<VPNManagerNotifier> _listened;
    StateHolder<VpnManagerState>::ListenerId _listener = 0;
    bool _registered = false;
    bool _quitting = false;
};

} // namespace quindle
