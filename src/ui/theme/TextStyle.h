#pragma once

#include <QColor>
#include <QFont>

class QLabel;

namespace quindle {

// A text role: font, colour and line height (a factor of the font's pixel size; 0 or less for the
// font's own line spacing).
struct TextStyle {
    QFont font;
    QColor colour;
    qreal lineHeight = 1.0;

    // `family` empty means the platform's default font. Sizes are logical pixels.
    static TextStyle make(int pixelSize, QFont::Weight weight, QColor colour, qreal lineHeight,
                          const QString& family = {});
    TextStyle withColour(QColor other) const;
    TextStyle withPixelSize(int pixelSize) const;

    // The distance from one line's baseline to the next: the pixel size times the line height, or the
    // font's own line spacing.
    qreal linePitch() const;
};

// Gives the label the style's font and colour. QLabel keeps the font's own line spacing; the line
// height is for widgets that lay their text out themselves, such as ParagraphLabel.
void applyTextStyle(QLabel* label, const TextStyle& style);

} // namespace quindle
