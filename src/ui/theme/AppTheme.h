#pragma once

#include "Colors.h"
#include "Shadow.h"
#include "TextStyle.h"

#include <QPalette>
#include <QString>

#include <optional>

class QPainter;
class QPushButton;
class QRectF;
class QWidget;

namespace quindle {

// What a button is for; the theme's style sheet picks its look from this.
enum class ButtonRole { filled, outlined, text };

// A complete look for a widget tree: palette, style sheet and the few settings a style sheet
// cannot express.
struct Theme {
    QPalette palette;
    QString styleSheet;
    std::optional<BoxShadow> filledButtonShadow;
    bool fullWidthButtons = false;
    // The ring around the widget that has the keyboard focus.
    QColor focusRing = colors::withOpacity(colors::brandBlue, 0.6);
    // The corner radius of text fields, which the focus ring follows.
    qreal fieldRadius = 12;
};

class AppTheme {
public:
    // The application's light theme, built from the brand blue. Names no font family: the
    // platform's default font is used.
    static Theme lightTheme();

    // Filled and outlined buttons are this high, border included, and so are the dialogs' buttons
    // beside them; the buttons on the brand blue are two pixels higher.
    static constexpr int buttonHeight = 52;
    static constexpr int buttonRadius = 12;
    // The focus ring's stroke, and the gap between it and the widget it surrounds.
    static constexpr qreal focusRingWidth = 2;
    static constexpr qreal focusRingGap = 2;

    // Text roles of the light theme.
    static TextStyle largeTitle();
    static TextStyle largeBody();
    static TextStyle mediumBody();
    static TextStyle smallBody();

    // The soft shadow under cards.
    static BoxShadow shadowMedium();
    // A white card with a 1 px border and rounded corners, over shadowMedium. `card` is the card
    // itself; the shadow spills a few pixels beyond it, so leave room around it.
    static void paintCard(QPainter& painter, const QRectF& card, qreal radius = 16);

    // Gives `root` and its children the theme, focus ring included.
    static void apply(QWidget* root, const Theme& theme);
    // Marks `button` with its role so that the theme's style sheet applies, plus what a style
    // sheet cannot do (the filled button's shadow, full width).
    static void setButtonRole(QPushButton* button, ButtonRole role, const Theme& theme);

    // The focus ring follows the rounded shape of buttons and fields by itself; a widget of another
    // shape (a round icon button) says what its corner radius is.
    static void setFocusRadius(QWidget* widget, qreal radius);
    // The ring on show in `window` around its focused widget, or null. A ring shows when the focus
    // came from the keyboard, and on a text field however it came.
    static QWidget* focusRingIn(const QWidget* window);
};

} // namespace quindle
