#include "TextStyle.h"

#include <QLabel>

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
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    label->setText(
        QStringLiteral("<div style=\"line-height: %1%\">%2</div>").arg(qRound(style.lineHeight * 100)).arg(html));
}

} // namespace quindle
