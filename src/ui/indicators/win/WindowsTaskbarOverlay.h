#pragma once

#include "indicators/TaskbarOverlay.h"

#include <QPointer>
#include <QWidget>

namespace quindle {

// The overlay through ITaskbarList3 on the window's taskbar button.
class WindowsTaskbarOverlay : public TaskbarOverlay {
public:
    explicit WindowsTaskbarOverlay(QWidget* window);
    ~WindowsTaskbarOverlay() override;

    void set(const QString& asset, const QString& description) override;
    void clear() override;

private:
    // The COM objects are kept out of this header, so that <windows.h> stays out of shared headers.
    struct Native;
    QPointer<QWidget> _window;
    Native* _native = nullptr;
};

} // namespace quindle
