#include "HomeWindow.h"

#include "indicators/TaskbarOverlay.h"
#include "widgets/PopupSurface.h"

namespace quindle {

HomeWindow::~HomeWindow() = default;

ScreenWindow::ScreenWindow(QWidget* screen)
    : _screen(screen)
{
}

ScreenWindow::~ScreenWindow() = default;

QWidget* ScreenWindow::_window() const
{
    return _screen ? _screen->window() : nullptr;
}

void ScreenWindow::minimise()
{
    // A window that could not come back, or a minimise that would not happen but would still count
    // (and stop what ticks on the dashboard), is left as it is.
    if (!minimisedWindowsCanComeBack())
        return;
    if (QWidget* window = _window())
        window->showMinimized();
}

void ScreenWindow::bringToFront()
{
    QWidget* window = _window();
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void ScreenWindow::setOverlay(const std::optional<tray::OverlayLook>& look)
{
    QWidget* window = _window();
    if (!window)
        return;
    // The overlay belongs to one window's taskbar button; a screen moved to another window gets a new one.
    if (!_overlay || _overlayWindow != window) {
        _overlay = makeTaskbarOverlay(window);
        _overlayWindow = window;
    }
    if (look)
        _overlay->set(look->icon, look->description);
    else
        _overlay->clear();
}

} // namespace quindle
