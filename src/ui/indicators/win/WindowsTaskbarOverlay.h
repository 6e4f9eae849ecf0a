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

    // The taskbar list could be had: COM was initialised on this thread and the shell offers one.
    bool hasTaskbarList() const;
    // The HRESULT of the last call to the system: making the taskbar list, then each SetOverlayIcon.
    // A call that was not made (no taskbar list, no window) leaves it as it was.
    long lastResult() const { return _lastResult; }
    // The taskbar accepted an overlay that has not been cleared since, on a window that is still there.
    bool overlayShown() const { return _shown && _window; }

private:
    // The COM objects are kept out of this header, so that <windows.h> stays out of shared headers.
    struct Native;
    void _setOverlay(void* icon, const QString& description);

    QPointer<QWidget> _window;
    Native* _native = nullptr;
    long _lastResult = 0;
    bool _shown = false;
};

} // namespace quindle
