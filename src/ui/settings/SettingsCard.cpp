/*
 * Stacks rows in a vertical layout and paints the card behind them, using the layout's margins and
 * spacing as room for border and dividers.
 */
#include "SettingsCard.h"

#include "SettingsRowLook.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quindle {

_SettingsCard::_SettingsCard(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    // The border is drawn inside the card; a pixel between rows holds the divider.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(1);
}

void _SettingsCard::addRow(QWidget* row)
{
    static_cast<QVBoxLayout*>(layout())->addWidget(row);
}

void _SettingsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the one-pixel pen covers whole pixels: at width 100 the path runs from 0.5
    // to 99.5.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colors::border, 1));
    painter.setBrush(colors::white);
    painter.drawRoundedRect(card, 16, 16);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 1; i < layout()->count(); ++i) {
        const QWidget* row = layout()->itemAt(i)->widget();
        if (!row || !row->isVisible())
            continue;
        // The divider fills the spacing pixel above the row: a row starting at y 62 has it at 61.
        const int y = row->geometry().top() - 1;
        painter.fillRect(QRect(rowlook::textLeft, y, width() - rowlook::textLeft - 1, 1), colors::border);
    }
}

} // namespace quindle
