#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace quindle {

// The small icon over the window's taskbar button. Only Windows has one; elsewhere it does nothing.
class TaskbarOverlay {
public:
    virtual ~TaskbarOverlay();
    // `asset` is relative to the asset folder (tray::assets).
    virtual void set(const QString& asset, const QString& description) = 0;
    virtual void clear() = 0;
};

class NoTaskbarOverlay : public TaskbarOverlay {
public:
    void set(const QString&, const QString&) override {}
    void clear() override {}
};

// The overlay of this platform for `window`'s taskbar button.
std::unique_ptr<TaskbarOverlay> makeTaskbarOverlay(QWidget* window);

} // namespace quindle
