#pragma once

#include "indicators/TrayPresentation.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace quindle {

class TaskbarOverlay;

// What the dashboard does to the window it lives in when a connection comes up or is lost.
class HomeWindow {
public:
    virtual ~HomeWindow();
    virtual void minimise() = 0;
    // Restores a minimised window, shows a hidden one and gives it the focus.
    virtual void bringToFront() = 0;
    // Nothing removes the overlay.
    virtual void setOverlay(const std::optional<tray::OverlayLook>& look) = 0;
};

// Acts on the top-level window of `screen`, whichever that is at the moment of the call, and on
// that window's taskbar button.
class ScreenWindow : public HomeWindow {
public:
    explicit ScreenWindow(QWidget* screen);
    ~ScreenWindow() override;

    void minimise() override;
    void bringToFront() override;
    void setOverlay(const std::optional<tray::OverlayLook>& look) override;

private:
    QWidget* _window() const;

    QPointer<QWidget> _screen;
    QPointer<QWidget> _overlayWindow;
    std::unique_ptr<TaskbarOverlay> _overlay;
};

} // namespace quindle
