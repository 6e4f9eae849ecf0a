/*
 * Puts an icon over the window's taskbar button through a COM object made once in the constructor.
 * If that fails, the pointer stays null and set() and clear() return early, as they do once the
 * window is gone. Both otherwise go through _setOverlay(), which records the result and whether an
 * overlay is showing.
 */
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
};

WindowsTaskbarOverlay::WindowsTaskbarOverlay(QWidget* window)
    : _window(window)
    , _native(new Native)
{
    // Qt's Windows platform has initialised COM on the GUI thread already; its offscreen one has not.
    _lastResult = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&_native->taskbar));
    if (FAILED(_lastResult)) {
        _native->taskbar = nullptr;
        return;
    }
    // HrInit has to succeed before the object's other methods may be used, so a failure here
    // releases it.
    _lastResult = _native->taskbar->HrInit();
    if (FAILED(_lastResult)) {
        _native->taskbar->Release();
        _native->taskbar = nullptr;
    }
}

WindowsTaskbarOverlay::~WindowsTaskbarOverlay()
{
    if (_native->taskbar)
        _native->taskbar->Release();
    delete _native;
}

bool WindowsTaskbarOverlay::hasTaskbarList() const
{
    return _native->taskbar != nullptr;
}

void WindowsTaskbarOverlay::_setOverlay(void* icon, const QString& description)
{
    // winId() creates the native window if there is none yet.
    const auto hwnd = reinterpret_cast<HWND>(_window->winId());
    _lastResult = _native->taskbar->SetOverlayIcon(hwnd, static_cast<HICON>(icon),
                                                   icon ? reinterpret_cast<LPCWSTR>(description.utf16()) : nullptr);
    // A refused call leaves the taskbar as it was, so the flag keeps its former value.
    if (SUCCEEDED(_lastResult))
        _shown = icon != nullptr;
}

void WindowsTaskbarOverlay::set(const QString& asset, const QString& description)
{
    if (!_native->taskbar || !_window)
        return;
    initAssets();
    const QPixmap pixmap = iconFromIco(tray::assetResource(asset)).pixmap(16, 16);
    HICON icon = pixmap.toImage().toHICON();
    _setOverlay(icon, description);
    // The taskbar keeps a copy of its own.
    DestroyIcon(icon);
}

void WindowsTaskbarOverlay::clear()
{
    if (!_native->taskbar || !_window)
        return;
    _setOverlay(nullptr, {});
}

} // namespace quindle
