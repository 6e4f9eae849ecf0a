#include "ElidedLabel.h"

#include <QPainter>

namespace quindle {

ElidedLabel::ElidedLabel(QString text, QWidget* parent)
    : QWidget(parent)
    , _text(std::move(text))
    , _colour(palette().color(QPalette::WindowText))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    _text = text;
    updateGeometry();
    update();
}

void ElidedLabel::setColour(QColor colour)
{
    _colour = colour;
    update();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(_text, Qt::ElideRight, width());
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(_text), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(_colour);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace quindle
