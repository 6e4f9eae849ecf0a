#include "BrandName.h"

#include "BrandText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quindle {

BrandName::BrandName(QString text, TextStyle style, QWidget* parent)
    : QWidget(parent)
    , _text(std::move(text))
    , _style(std::move(style))
    , _outline(brandTextOutline(_text, _style.font))
{
    setObjectName(QStringLiteral("brandName"));
    setFont(_style.font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(_text);
}

QSizeF BrandName::naturalSize() const
{
    // The text's ink can reach past its advance (overhangs of the last letter); keep room for it.
    double width = 0;
    if (_outline) {
        width = std::max(_outline->advance, _outline->ink.right());
    } else {
        const QFontMetricsF metrics(font());
        width = std::max(metrics.horizontalAdvance(_text), metrics.boundingRect(_text).right());
    }
    return {width, font().pixelSize() * _style.lineHeight};
}

double BrandName::scale() const
{
    const double natural = naturalSize().width();
    return natural > 0 ? std::min(1.0, width() / natural) : 1.0;
}

QSize BrandName::sizeHint() const
{
    const QSizeF natural = naturalSize();
    return {static_cast<int>(std::ceil(natural.width())), static_cast<int>(std::ceil(natural.height()))};
}

QSize BrandName::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void BrandName::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetricsF metrics(font());
    // Taken from the recording when there is one: the font itself is never asked then.
    const double ascent = _outline ? _outline->ascent : metrics.ascent();
    const double descent = _outline ? _outline->descent : metrics.descent();
    const double s = scale();
    // The line box is the style's line height; the glyphs sit centred in it, and a shrunk name
    // stays centred vertically as well.
    const double lineHeight = naturalSize().height();
    const double baseline = (lineHeight - (ascent + descent)) / 2 + ascent;
    painter.translate(0, (height() - lineHeight * s) / 2);
    painter.scale(s, s);
    if (_outline) {
        _outline->paint(painter, _style.colour, _outline->all(), QPointF(0, baseline));
        return;
    }
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(_style.colour);
    painter.drawText(QPointF(0, baseline), _text);
}

} // namespace quindle
