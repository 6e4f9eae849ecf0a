/*
 * Swaps a button's text for a progress ring while busy, keeping the unescaped label apart from the
 * button's own text so that setBusy(false) can restore it, even one set meanwhile.
 */
#include "BusyButton.h"

#include "BusyIndicator.h"

namespace quindle {

namespace {
constexpr int ringSize = 20;
constexpr qreal ringStroke = 2;

// QPushButton reads a single "&" as the mark of a keyboard mnemonic.
QString shown(const QString& label)
{
    return QString(label).replace(QLatin1Char('&'), QStringLiteral("&&"));
}
} // namespace

BusyButton::BusyButton(const QString& label, QColor ringColour, QWidget* parent)
    : QPushButton(shown(label), parent)
    , _label(label)
    , _ring(new BusyIndicator(BusyIndicator::Shape::ring, QSize(ringSize, ringSize), ringColour, ringStroke, this))
{
    _ring->setObjectName(QStringLiteral("busyRing"));
    _ring->hide();
}

void BusyButton::setLabel(const QString& label)
{
    _label = label;
    if (!_busy)
        setText(shown(label));
}

void BusyButton::setBusy(bool busy)
{
    _busy = busy;
    setEnabled(!busy);
    setText(busy ? QString() : shown(_label));
    _ring->setVisible(busy);
}

void BusyButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    // The ring is in no layout, so it is centred by hand: in a 100 by 40 button it goes to (40,
    // 10).
    _ring->move((width() - ringSize) / 2, (height() - ringSize) / 2);
}

} // namespace quindle
