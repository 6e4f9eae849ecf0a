#include "WindowsTaskbarOverlay.h"

#include "indicators/TrayPresentation.h"
#include "theme/Fonts.h"
#include "widgets/IcoIcon.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <windows.h>

#include <shobjidl.h>

namespace quindle {

struct WindowsTaskbarOverlay::Native {
    ITaskbarList3* taskbar = nullptr;
    HICON icon = nullptr;

    void dropIcon()
    {
        if (icon)
            DestroyIcon(icon);
        icon = nullptr;
    }
};

WindowsTaskbarOverlay::WindowsTaskbarOverlay(QWidget* window)
    : _window(window)
    , _native(new Native)
{
    // Qt has initialised COM on the GUI thread already.
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&_native->taskbar))))
        return;
    if (FAILED(_native->taskbar->HrInit())) {
        _native->taskbar->Release();
        _native->taskbar = nullptr;
    }
}

WindowsTaskbarOverlay::~WindowsTaskbarOverlay()
{
    _native->dropIcon();
    if (_native->taskbar)
        _native->taskbar->Release();
    delete _native;
}

void WindowsTaskbarOverlay::set(const QString& asset, const QString& description)
{
    if (!_native->taskbar || !_window)
        return;
    initAssets();
    const QPixmap pixmap = iconFromIco(tray::assetResource(asset)).pixmap(16, 16);
    HICON icon = pixmap.toImage().toHICON();
    const auto hwnd = reinterpret_cast<HWND>(_window->winId());
    _native->taskbar->SetOverlayIcon(hwnd, icon, reinterpret_cast<LPCWSTR>(description.utf16()));
    // The taskbar keeps its own copy.
    _native->dropIcon();
    _native->icon = icon;
}

void WindowsTaskbarOverlay::clear()
{
    if (!_native->taskbar || !_window)
        return;
    _native->taskbar->SetOverlayIcon(reinterpret_cast<HWND>(_window->winId()), nullptr, nullptr);
    _native->dropIcon();
}

} // namespace quindle
