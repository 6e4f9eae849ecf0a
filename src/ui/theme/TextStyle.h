#pragma once

#include <QColor>
#include <QFont>

class QLabel;

namespace quindle {

// A text role: font, colour and line height (a factor of the font's pixel size).
struct TextStyle {
    QFont font;
    QColor colour;
    qreal lineHeight = 1.0;

    // `family` empty means the platform's default font. Sizes are logical pixels.
    static TextStyle make(int pixelSize, QFont::Weight weight, QColor colour, qreal lineHeight,
                          const QString& family = {});
    TextStyle withColour(QColor other) const;
    TextStyle withPixelSize(int pixelSize) const;
};

// Gives the label the style's font and colour. QLabel keeps the font's own line spacing; the line
// height is for widgets that lay their text out themselves and for setTextWithLineHeight().
void applyTextStyle(QLabel* label, const TextStyle& style);

// Shows plain `text` (line breaks kept) in a word-wrapping label with the style's line height,
// which a QLabel only honours in rich text. The label's text() is then markup, not `text`.
void setTextWithLineHeight(QLabel* label, const QString& text, const TextStyle& style);

} // namespace quindle
