/*
 * Builds text styles and applies them to labels. The pitch from linePitch() feeds lineHeightCss(),
 * whose declarations setTextWithLineHeight() puts around the escaped text, after applyTextStyle()
 * has set font and colour. The with methods change a copy and leave the original as it was.
 */
#include "TextStyle.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace quindle {

TextStyle TextStyle::make(int pixelSize, QFont::Weight weight, QColor colour, qreal lineHeight, const QString& family)
{
    QFont font;
    if (!family.isEmpty())
        font.setFamilies({family});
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
    // A font sized in points reports a pixel size of -1, so the resolved font supplies it.
    const int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    return size * lineHeight;
}

QString lineHeightCss(const TextStyle& style)
{
    if (style.lineHeight <= 0)
        return {};
    const qreal pitch = style.linePitch();
    // The lowest ink of the usual descenders, below the baseline.
    const qreal descenders = QFontMetricsF(style.font).tightBoundingRect(QStringLiteral("gjpqy")).bottom();
    // A fifth of the pitch lies below the baseline. With descenders of 9.3 and a pitch of 40, 1.3
    // pixels stick out and the margin is 2; at a pitch of 60 there is room for 12, so no margin is
    // added.
    const int below = std::max(0, static_cast<int>(std::ceil(descenders - pitch / 5)));
    QString css = QStringLiteral("line-height: %1px; -qt-line-height-type: fixed").arg(pitch, 0, 'f', 2);
    if (below > 0)
        css += QStringLiteral("; margin-bottom: %1px").arg(below);
    return css;
}

void applyTextStyle(QLabel* label, const TextStyle& style)
{
    label->setFont(style.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.colour);
    palette.setColor(QPalette::Text, style.colour);
    label->setPalette(palette);
}

void setTextWithLineHeight(QLabel* label, const QString& text, const TextStyle& style)
{
    applyTextStyle(label, style);
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    // Escaping comes first, or the inserted breaks would be escaped too and show as text.
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    label->setText(QStringLiteral("<div style=\"%1\">%2</div>").arg(lineHeightCss(style), html));
}

} // namespace quindle
