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
// height is for widgets that lay their text out themselves and for setTextWithLineHeight().
void applyTextStyle(QLabel* label, const TextStyle& style);

// Shows plain `text` (line breaks kept) in a word-wrapping label with the style's line height,
// which a QLabel only honours in rich text. The label's text() is then markup, not `text`.
void setTextWithLineHeight(QLabel* label, const QString& text, const TextStyle& style);

// The rich-text declarations for a paragraph that give its lines the style's pitch. A percentage in
// Qt's rich text multiplies the font's own line spacing (ascent, descent and leading), which is well
// above the pixel size, so the lines came out loose; a length in pixels alone is only a minimum,
// which a tight display style would never reach. A fixed length is the pitch itself. Qt sets the
// baseline at four fifths of a fixed line, so a tight pitch leaves the last line's descenders below
// the paragraph, where the label would cut them off; a bottom margin keeps room for them. Empty for
// a style without a line height of its own.
QString lineHeightCss(const TextStyle& style);

} // namespace quindle
