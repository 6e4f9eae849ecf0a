/*
 * Paints a disc in a faint tint of the accent colour with the icon centred on it in the full
 * accent.
 */
#include "TintedBadge.h"

#include "theme/Colors.h"

#include <QPainter>

namespace quindle {

TintedBadge::TintedBadge(int diameter, int iconSize, Icon icon, QColor accent, QWidget* parent)
    : QWidget(parent)
    , _iconSize(iconSize)
    , _icon(icon)
    , _accent(accent)
{
    setFixedSize(diameter, diameter);
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TintedBadge::setIcon(Icon icon, QColor accent)
{
    if (icon == _icon && accent == _accent)
        return;
    _icon = icon;
    _accent = accent;
    update();
}

void TintedBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::withOpacity(_accent, tintOpacity));
    painter.drawEllipse(QRectF(rect()));
    const QRectF box(QPointF(0, 0), QSizeF(_iconSize, _iconSize));
    // Moves the icon's box so that both centres meet: with a 56 badge and a 30 icon, 28 - 15
    // shifts it by 13.
    paintIcon(painter, _icon, box.translated(QRectF(rect()).center() - box.center()), _accent);
}

} // namespace quindle
