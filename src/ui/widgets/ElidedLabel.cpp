/*
 * Keeps the whole text in _full and gives QLabel the part that fits the width. New text and new
 * widths both go through _elide, while sizeHint measures _full, so a cut text does not lower the
 * width asked for. Callers must use this class's setText, since QLabel's is not virtual.
 */
#include "ElidedLabel.h"

#include "PlainText.h"

#include <QResizeEvent>

#include <algorithm>

namespace quindle {

ElidedLabel::ElidedLabel(QString text, QWidget* parent, Qt::Alignment alignment, QSizePolicy::Policy horizontal)
    : QLabel(parent)
{
    setAlignment(alignment);
    setSizePolicy(horizontal, QSizePolicy::Fixed);
    setTextFormat(Qt::PlainText);
    setText(text);
}

void ElidedLabel::setText(const QString& text)
{
    // A null text equals the empty _full, yet goes on, so the constructor's default still sets the
    // property.
    if (text == _full && !text.isNull())
        return;
    _full = text;
    setProperty("plainText", text);
    // A screen reader reads the whole text, not the cut one QLabel would offer.
    setAccessibleName(text);
    if (_tips)
        setToolTip(plainToolTip(text));
    _elide();
    updateGeometry();
}

void ElidedLabel::setColour(QColor colour)
{
    QPalette shades = palette();
    shades.setColor(QPalette::WindowText, colour);
    setPalette(shades);
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(_full) + margins.left() + margins.right() + 1, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label.
    return {0, QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    _elide();
}

void ElidedLabel::_elide()
{
    QLabel::setText(fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, width())));
}

} // namespace quindle
