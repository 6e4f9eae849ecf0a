/*
 * Shows one line of text that gives way to an ellipsis when its width runs short. The whole text
 * is kept apart from the drawn one, so each resize cuts afresh from the original, and the size
 * hint is measured on it too.
 */
#include "ElidingLabel.h"

#include "widgets/PlainText.h"

#include <QResizeEvent>

#include <algorithm>

namespace quindle {

ElidingLabel::ElidingLabel(Qt::Alignment alignment, QWidget* parent)
    : QLabel(parent)
{
    setAlignment(alignment);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setTextFormat(Qt::PlainText);
}

void ElidingLabel::setFullText(const QString& text)
{
    // A null text passes even when it equals the stored one, so a first call with nothing still
    // sets the property and tooltip.
    if (text == _full && !text.isNull())
        return;
    _full = text;
    setProperty("plainText", text);
    setAccessibleName(text);
    setToolTip(plainToolTip(text));
    _elide();
    updateGeometry();
}

QSize ElidingLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(_full) + margins.left() + margins.right() + 1, QLabel::sizeHint().height()};
}

QSize ElidingLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label below its text.
    return {0, QLabel::sizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    _elide();
}

void ElidingLabel::_elide()
{
    setText(fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, width())));
}

} // namespace quindle
