/*
 * Builds text styles, derives variants as changed copies, and puts a style's font and colour on a
 * label.
 */
#include "TextStyle.h"

#include "Fonts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>

namespace quindle {

TextStyle TextStyle::make(int pixelSize, QFont::Weight weight, QColor colour, qreal lineHeight, const QString& family)
{
    QFont font;
    // The registered name is known only after registerFonts(); a style made earlier keeps the
    // plain family name.
    if (!family.isEmpty())
        font.setFamilies({shippedFamily(family, weight)});
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return TextStyle{font, colour, lineHeight};
}

TextStyle TextStyle::withColour(QColor other) const
{
    TextStyle copy = *this;
    copy.colour = other;
    return copy;
}

TextStyle TextStyle::withPixelSize(int pixelSize) const
{
    TextStyle copy = *this;
    copy.font.setPixelSize(pixelSize);
    return copy;
}

qreal TextStyle::linePitch() const
{
    if (lineHeight <= 0)
        return QFontMetricsF(font).lineSpacing();
    // A font sized in points reports a pixel size of -1, so the resolved size is used; 16 px at
    // 1.5 gives 24.
    const int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    return size * lineHeight;
}

void applyTextStyle(QLabel* label, const TextStyle& style)
{
    label->setFont(style.font);
    // Starting from the label's current palette keeps its other colour roles.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.colour);
    palette.setColor(QPalette::Text, style.colour);
    label->setPalette(palette);
}

} // namespace quindle
