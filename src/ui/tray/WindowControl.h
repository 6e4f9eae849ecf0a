#pragma once

namespace quindle {

// What the tray asks of the application window.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    virtual void show() = 0;
    virtual void focus() = 0;
    virtual void hide() = 0;
    // Closes the window for good, which ends the process.
    virtual void destroy() = 0;
};

} // namespace quindle
