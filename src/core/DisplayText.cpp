#include "DisplayText.h"

#include <QList>

#include <algorithm>

namespace quindle {

namespace {

constexpr char16_t firstStrongIsolate = u'\u2068';
constexpr char16_t popDirectionalIsolate = u'\u2069';

bool breaksTheLine(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

// Embeddings and overrides (U+202A-U+202E), isolates (U+2066-U+2069) and the marks that act like a
// strong letter (LRM, RLM, ALM): each can turn the order of the text after it.
bool formatsDirection(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C;
}

bool runsRightToLeft(QChar::Direction direction)
{
    return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN;
}

} // namespace

QString oneLine(QStringView text)
{
    QString line;
    line.reserve(text.size());
    bool inBreak = false;
    for (const QChar c : text) {
        if (breaksTheLine(c)) {
            if (!inBreak)
                line += u' ';
            inBreak = true;
            continue;
        }
        inBreak = false;
        if (!formatsDirection(c))
            line += c;
    }
    return line.trimmed();
}

QString displayName(QStringView name)
{
    QString line = oneLine(name);
    // Code points, not code units: right-to-left scripts outside the first plane (Adlam, Hanifi
    // Rohingya, ...) have surrogate pairs.
    const QList<uint> points = line.toUcs4();
    const bool rightToLeft = std::any_of(points.cbegin(), points.cend(),
                                         [](uint point) { return runsRightToLeft(QChar::direction(char32_t(point))); });
    if (rightToLeft)
        line = QChar(firstStrongIsolate) + line + QChar(popDirectionalIsolate);
    return line;
}

} // namespace quindle
