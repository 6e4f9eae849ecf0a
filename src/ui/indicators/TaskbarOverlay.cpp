/*
 * Picks the overlay at compile time: the shell's taskbar on Windows, an object that ignores its
 * calls elsewhere.
 */
#include "TaskbarOverlay.h"

#ifdef Q_OS_WIN
#include "win/WindowsTaskbarOverlay.h"
#endif

namespace quindle {

TaskbarOverlay::~TaskbarOverlay() = default;

std::unique_ptr<TaskbarOverlay> makeTaskbarOverlay([[maybe_unused]] QWidget* window)
{
#ifdef Q_OS_WIN
    return std::make_unique<WindowsTaskbarOverlay>(window);
#else
    return std::make_unique<NoTaskbarOverlay>();
#endif
}

} // namespace quindle
