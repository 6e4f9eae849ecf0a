#pragma once

#include <QPainterPath>

#include <functional>
#include <optional>

class QWidget;

namespace quindle {

// What the desktop the client runs on offers its windows, and the popups drawn accordingly.

// Whether a window's transparent pixels show what lies beneath it. Without a compositor (an X11
// desktop that runs none, Xvfb) they show black. Asked anew each time: a compositor can start or
// stop while the client runs.
bool windowsCanBeTranslucent();
// Tests choose the answer; nothing restores the platform's own.
void setWindowsCanBeTranslucent(std::optional<bool> answer);

// Whether a minimised window can be brought back. On X11 a minimise happens only where a window
// manager runs (without one, Qt counts the window as minimised while it stays on screen), and the
// way back is the tray or a desktop that lists its windows; elsewhere the taskbar or the dock is
// always there.
bool minimisedWindowsCanComeBack();
// Tests choose the answer; nothing restores the platform's own.
void setMinimisedWindowsCanComeBack(std::optional<bool> answer);

// The card a popup paints, in the popup's own coordinates.
using CardShape = std::function<QPainterPath(const QWidget& popup)>;

// Makes `popup` (a window whose card floats in a margin of soft shadow) translucent where windows
// can be; elsewhere it stays opaque and is cut to its card, so no black margin is left around it.
void makeTranslucentPopup(QWidget* popup, CardShape card);

// The card of most popups: the window less `margin` on every side, with rounded corners.
CardShape roundedCardInset(int margin, qreal radius);

} // namespace quindle
