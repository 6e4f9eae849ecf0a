/*
 * Places the drop-down at the right edge on every resize and paints the icon, title and optional
 * subtitle in the space left of it. Painting takes its right limit from the drop-down's x, so it
 * depends on the geometry set in resizeEvent().
 */
#include "ProtocolSelectorRow.h"

#include "ProtocolDropdown.h"
#include "SettingsPresentation.h"

#include <QPainter>

namespace quindle {

using namespace rowlook;

_ProtocolSelectorRow::_ProtocolSelectorRow(QWidget* parent)
    : QWidget(parent)
    , _text{Icon::shield, settings::texts::protocol, std::nullopt}
    , _dropdown(new _ProtocolDropdown(this))
{
    setObjectName(QStringLiteral("protocolSelectorRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void _ProtocolSelectorRow::setSubtitle(const std::optional<QString>& subtitle)
{
    if (_text.subtitle == subtitle)
        return;
    _text.subtitle = subtitle;
    update();
}

QSize _ProtocolSelectorRow::sizeHint() const
{
    return {preferredWidth, rowHeight};
}

QSize _ProtocolSelectorRow::minimumSizeHint() const
{
    return {textLeft + minimumTextWidth + _dropdown->sizeHint().width(), rowHeight};
}

void _ProtocolSelectorRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize size = _dropdown->sizeHint();
    // The drop-down keeps its size hint and is centred vertically: 40 pixels high in a row of 60,
    // it starts at y 10.
    _dropdown->setGeometry(width() - sidePadding - size.width(), (height() - size.height()) / 2, size.width(),
                           size.height());
}

void _ProtocolSelectorRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintRowText(painter, rect(), _dropdown->x() - trailingGap, _text);
}

} // namespace quindle
