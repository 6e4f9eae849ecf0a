/*
 * Turns a text into filled outlines, one per word, together with its font's metrics, keeps sets of
 * them in a file, and later wraps and paints them without a font. record() and save() produce the
 * file; load() returns recordings that matches() can test against a wanted text and font. lines()
 * splits the words into ranges, which width() and paint() take. Word positions count from the
 * start of the unbroken text, so both subtract the left edge of the range's first word. The two
 * stream operators must handle the same fields in the same order.
 */
#include "TextOutline.h"

#include <QDataStream>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QtEndian>

#include <cmath>
#include <optional>

namespace quindle {

namespace {
constexpr quint32 magic = 0x51544f32; // "QTO2"
// Fixed, so that what the build's host tool writes reads the same in every client.
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_4;

// A path as one block of bytes, each element its kind (a byte) and its point (two floats), which is
// read far quicker than QPainterPath's own stream format, one field at a time. Single precision
// keeps a glyph's points to a millionth of a pixel.
constexpr qsizetype elementSize = 1 + 2 * sizeof(float);

QByteArray pathBytes(const QPainterPath& path)
{
    // Left uninitialised because the loop writes all 9 bytes of each element: element 2 has its
    // kind at byte 18, x at 19 and y at 23.
    QByteArray bytes(path.elementCount() * elementSize, Qt::Uninitialized);
    char* at = bytes.data();
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        *at = char(element.type);
        // These offsets are not aligned for a float; the Qt endian functions copy bytes, so that
        // is allowed here and in pathFrom().
        qToLittleEndian(float(element.x), at + 1);
        qToLittleEndian(float(element.y), at + 1 + sizeof(float));
        at += elementSize;
    }
    return bytes;
}

// The path, or nothing where the bytes are not one (a curve without its two control points).
std::optional<QPainterPath> pathFrom(const QByteArray& bytes)
{
    // Zero bytes pass and give an empty path, which is a valid result; 20 bytes are refused, being
    // no multiple of 9.
    if (bytes.size() % elementSize != 0)
        return std::nullopt;
    const qsizetype count = bytes.size() / elementSize;
    const auto point = [&](qsizetype i) {
        const char* at = bytes.constData() + i * elementSize + 1;
        return QPointF(qFromLittleEndian<float>(at), qFromLittleEndian<float>(at + sizeof(float)));
    };
    const auto kind = [&](qsizetype i) { return QPainterPath::ElementType(bytes.at(i * elementSize)); };
    QPainterPath path;
    path.reserve(int(count));
    // The fill rule is not among the bytes, so it is set again to what record() used.
    path.setFillRule(Qt::WindingFill);
    for (qsizetype i = 0; i < count; ++i) {
        switch (kind(i)) {
        case QPainterPath::MoveToElement:
            path.moveTo(point(i));
            break;
        case QPainterPath::LineToElement:
            path.lineTo(point(i));
            break;
        case QPainterPath::CurveToElement:
            // A curve takes three elements: this one is the first control point, the next two the
            // second control point and the end. Of 5 elements, a curve at index 3 would need index
            // 5 and is refused.
            if (i + 2 >= count || kind(i + 1) != QPainterPath::CurveToDataElement ||
                kind(i + 2) != QPainterPath::CurveToDataElement)
                return std::nullopt;
            path.cubicTo(point(i), point(i + 1), point(i + 2));
            // The loop's own increment takes the third step: a curve at 4 continues at 7.
            i += 2;
            break;
        // Reached by a kind byte that is no known element, or by curve data with no curve before
        // it.
        default:
            return std::nullopt;
        }
    }
    return path;
}

QDataStream& operator<<(QDataStream& out, const TextOutline& o)
{
    out << o.text << o.family << qint32(o.pixelSize) << qint32(o.weight) << o.letterSpacing << o.ascent << o.descent
        << o.leading << o.advance << o.ink << quint32(o.words.size());
    for (const TextOutline::Word& word : o.words)
        out << pathBytes(word.path) << word.left << word.right;
    return out;
}

QDataStream& operator>>(QDataStream& in, TextOutline& o)
{
    // Words are appended to `o`, and their number is compared with the count below, so `o` must
    // come in without any.
    qint32 pixelSize = 0;
    qint32 weight = 0;
    quint32 words = 0;
    in >> o.text >> o.family >> pixelSize >> weight >> o.letterSpacing >> o.ascent >> o.descent >> o.leading >>
        o.advance >> o.ink >> words;
    o.pixelSize = pixelSize;
    o.weight = weight;
    // A word per letter at most: a damaged count must not make the reader allocate without end.
    for (quint32 i = 0; i < words && i <= quint32(o.text.size()) && in.status() == QDataStream::Ok; ++i) {
        TextOutline::Word word;
        QByteArray path;
        in >> path >> word.left >> word.right;
        std::optional<QPainterPath> read = pathFrom(path);
        if (!read)
            break;
        word.path = std::move(*read);
        o.words.append(word);
    }
    // Both a broken path and a count above the limit end here. For the text "a" with a count of 3,
    // the loop stops after 2 words, and 2 is not 3.
    if (o.words.size() != qsizetype(words))
        in.setStatus(QDataStream::ReadCorruptData);
    return in;
}
} // namespace

TextOutline TextOutline::record(const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    TextOutline o{text,
                  font.family(),
                  font.pixelSize(),
                  font.weight(),
                  font.letterSpacing(),
                  metrics.ascent(),
                  metrics.descent(),
                  metrics.leading(),
                  metrics.horizontalAdvance(text),
                  metrics.boundingRect(text),
                  {}};
    qsizetype start = 0;
    // For "ab cd" the words are [0, 2) and [3, 5), then start is 6 and the loop ends. Leading,
    // trailing and doubled spaces give empty ranges, which add no word but still widen the gap; an
    // empty text gives no words.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char(' '), start);
        if (end < 0)
            end = text.size();
        if (end > start) {
            Word word;
            // Measured on the text from its beginning, not on the word alone, so that each word
            // stands where the unbroken line puts it. In "ab cd" the second word starts at the
            // advance of "ab ", space included.
            word.left = metrics.horizontalAdvance(text.left(start));
            word.right = metrics.horizontalAdvance(text.left(end));
            // Glyphs cut from a variable font keep its overlapping contours, which an even-odd fill
            // would leave as holes where they cross.
            word.path.setFillRule(Qt::WindingFill);
            word.path.addText(QPointF(word.left, 0), font, text.mid(start, end - start));
            o.words.append(word);
        }
        start = end + 1;
    }
    return o;
}

bool TextOutline::matches(const QString& otherText, const QFont& font) const
{
    const QString requested = font.family();
    // The added space keeps a longer name from passing: "Sans" accepts "Sans Bold" but not
    // "Sansation".
    const bool sameFamily = requested == family || requested.startsWith(family + QLatin1Char(' '));
    // The same spacing number could be a percentage in one font and pixels in another, so the type
    // counts too. At 0 it is ignored, as a font whose spacing was never set has the percentage
    // type.
    return sameFamily && otherText == text && font.pixelSize() == pixelSize && font.weight() == weight &&
           font.letterSpacing() == letterSpacing &&
           (letterSpacing == 0 || font.letterSpacingType() == QFont::AbsoluteSpacing);
}

bool TextOutline::save(const QString& path, const std::vector<TextOutline>& outlines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    out.setVersion(streamVersion);
    out << magic << quint32(outlines.size());
    for (const TextOutline& outline : outlines)
        out << outline;
    // A write error may show only when buffered bytes reach the file, so the flush is part of the
    // result. On failure a truncated or partial file can remain.
    return out.status() == QDataStream::Ok && file.flush();
}

std::vector<TextOutline> TextOutline::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QDataStream in(&file);
    in.setVersion(streamVersion);
    quint32 header = 0;
    quint32 count = 0;
    in >> header >> count;
    std::vector<TextOutline> outlines;
    // The count only bounds the loop and reserves no memory; with a count that is too high,
    // reading past the end stops it.
    for (quint32 i = 0; header == magic && i < count && in.status() == QDataStream::Ok; ++i) {
        TextOutline outline;
        in >> outline;
        outlines.push_back(std::move(outline));
    }
    // One damaged recording discards the whole set. The caller sees an empty list for this, for a
    // missing file and for a set saved empty.
    if (header != magic || in.status() != QDataStream::Ok)
        return {};
    return outlines;
}

QList<TextOutline::Line> TextOutline::lines(qreal maxWidth) const
{
    QList<Line> result;
    int first = 0;
    for (int i = 1; i <= words.size(); ++i) {
        // Word i joins the line only if the line still fits with it. With words at 0–30, 35–60 and
        // 65–100 and a limit of 70, words 0 and 1 span 60 and stay together, word 2 would make
        // 100, so the lines are {0, 2} and {2, 3}. The end test must come first, since width()
        // would otherwise read past the last word.
        if (i == words.size() || width({first, i + 1}) > maxWidth) {
            result.append({first, i});
            first = i;
        }
    }
    return result;
}

qreal TextOutline::width(Line line) const
{
    // The spaces around a line do not count: a line holding just the word at 65–100 is 35 wide.
    return line.last > line.first ? words.at(line.last - 1).right - words.at(line.first).left : 0;
}

qreal TextOutline::lineTop(qsizetype index) const
{
    qreal top = 0;
    for (qsizetype i = 0; i < index; ++i)
        top = std::ceil(top + ascent + descent + leading);
    return top;
}

qreal TextOutline::heightOf(qsizetype count) const
{
    // The last line adds no leading: three lines of the metrics above are 30 + 14 = 44 high.
    return count <= 0 ? 0 : lineTop(count - 1) + ascent + descent;
}

void TextOutline::paint(QPainter& painter, const QColor& colour, Line line, QPointF origin) const
{
    if (line.last <= line.first)
        return;
    // The hint stays set on the caller's painter.
    painter.setRenderHint(QPainter::Antialiasing);
    QPointF at = origin;
    const QTransform& transform = painter.transform();
    // Rounds the baseline after the painter's own offset and takes that offset off again: origin
    // 10.3 with offset 5.4 is 15.7, so y becomes 10.6 and lands on 16. Only y is rounded; x keeps
    // its fraction.
    if (transform.type() <= QTransform::TxTranslate)
        at.setY(std::round(origin.y() + transform.dy()) - transform.dy());
    const QPointF shift = at - QPointF(words.at(line.first).left, 0);
    for (int i = line.first; i < line.last; ++i)
        painter.fillPath(words.at(i).path.translated(shift), colour);
}

} // namespace quindle
