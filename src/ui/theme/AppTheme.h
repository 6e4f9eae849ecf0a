#pragma once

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
};

class AppTheme {
public:
    // The application's light theme, built from the brand blue. Names no font family: the
    // platform's default font is used.
    static Theme lightTheme();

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

    // Gives `root` and its children the theme.
    static void apply(QWidget* root, const Theme& theme);
    // Marks `button` with its role so that the theme's style sheet applies, plus what a style
    // sheet cannot do (the filled button's shadow, full width).
    static void setButtonRole(QPushButton* button, ButtonRole role, const Theme& theme);
};

} // namespace quindle
