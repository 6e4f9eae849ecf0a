#pragma once

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <vector>

class QColor;
class QFont;
class QPainter;

namespace quindle {

// A fixed text in a shipped font, recorded at build time as outlines (tools/pictures), with the
// metrics the font gives it. Drawing one needs no font: the first frame draws its texts from these,
// so that it never waits for the system's font configuration to be read and its fonts listed.
struct TextOutline {
    // One word of the text, in the coordinates of the whole line: the baseline at y 0, the line
    // starting at x 0.
    struct Word {
        QPainterPath path;
        // Where the word's advance starts and ends.
        qreal left = 0;
        qreal right = 0;
    };
    // Words [first, last) of one line.
    struct Line {
        int first = 0;
        int last = 0;
    };

    // What was recorded: the text and the font it was drawn in.
    QString text;
    QString family;
    int pixelSize = 0;
    int weight = 0;
    qreal letterSpacing = 0;

    // The font's metrics (QFontMetricsF) and the text's advance and ink on one line.
    qreal ascent = 0;
    qreal descent = 0;
    qreal leading = 0;
    qreal advance = 0;
    QRectF ink;

    QList<Word> words;

    // Records `text` in `font` (a font the application registered).
    static TextOutline record(const QString& text, const QFont& font);
    // Whether this is the recording of `text` in `font`: the same text, pixel size, weight and
    // letter spacing, and the family, or the family the system registered one weight of it under
    // ("Instrument Sans SemiBold").
    bool matches(const QString& text, const QFont& font) const;

    // The file format of a set of recordings.
    static bool save(const QString& path, const std::vector<TextOutline>& outlines);
    static std::vector<TextOutline> load(const QString& path);

    // The text broken at its spaces into lines no wider than `width` (a word wider than that
    // stands on a line of its own).
    QList<Line> lines(qreal width) const;
    // The whole text on one line.
    Line all() const { return {0, int(words.size())}; }
    qreal width(Line line) const;
    // Where line `index` of a wrapped text starts, from the first line's top, and the height of
    // `lines` lines, as Qt lays such a text out (a label's height for it): each line the font's
    // ascent and descent, then its leading, the next line starting on a whole pixel.
    qreal lineTop(qsizetype index) const;
    qreal heightOf(qsizetype lines) const;
    // Fills `line` in `colour`, antialiased, its start at `origin` on the baseline. Unscaled, the
    // baseline goes to a whole pixel, where the font's own renderer puts it.
    void paint(QPainter& painter, const QColor& colour, Line line, QPointF origin) const;
};

} // namespace quindle
