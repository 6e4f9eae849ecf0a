#include "SettingsToggleRow.h"

#include "widgets/BusyIndicator.h"

#include <QMouseEvent>
#include <QPainter>

namespace quindle {

using namespace rowlook;

_SettingsToggleRow::_SettingsToggleRow(Icon icon, const QString& title, QWidget* parent)
    : QWidget(parent)
    , _text{icon, title, std::nullopt}
    , _switch(new SettingsSwitch(this))
    , _spinner(rowSpinner("rowSpinner", this))
{
    _switch->setObjectName(QStringLiteral("switch"));
    _switch->setAccessibleName(title);
    _switch->resize(_switch->sizeHint());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(_switch, &SettingsSwitch::toggleRequested, this, &_SettingsToggleRow::toggleRequested);
}

void _SettingsToggleRow::setSubtitle(const std::optional<QString>& subtitle)
{
    if (_text.subtitle == subtitle)
        return;
    _text.subtitle = subtitle;
    _switch->setAccessibleDescription(subtitle.value_or(QString()));
    update();
}

void _SettingsToggleRow::setOn(bool on)
{
    _switch->setOn(on);
}

void _SettingsToggleRow::setAvailable(bool available, qreal dimmedOpacity)
{
    const qreal opacity = available ? 1.0 : dimmedOpacity;
    if (isAvailable() == available && qFuzzyCompare(_opacity, opacity))
        return;
    _activity.setLocked(!available);
    _opacity = opacity;
    _switch->setOpacity(opacity);
    setCursor(available ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _syncSwitch();
    update();
}

void _SettingsToggleRow::setWorking(bool working)
{
    if (!_activity.setWorking(working))
        return;
    _spinner->setVisible(working);
    _syncSwitch();
}

void _SettingsToggleRow::setHeld(bool held)
{
    if (_activity.setHeld(held))
        _syncSwitch();
}

void _SettingsToggleRow::_syncSwitch()
{
    _switch->setEnabled(_activity.takesInput());
}

QSize _SettingsToggleRow::sizeHint() const
{
    return {preferredWidth, rowHeight};
}

QSize _SettingsToggleRow::minimumSizeHint() const
{
    return {textLeft + minimumTextWidth + SettingsSwitch::trackWidth, rowHeight};
}

void _SettingsToggleRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize size = _switch->size();
    _switch->move(width() - sidePadding - size.width() + 3, (height() - size.height()) / 2);
    _spinner->move(_switch->x() - trailingGap - spinnerSize + 3, (height() - spinnerSize) / 2);
}

void _SettingsToggleRow::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _switch->isEnabled())
        _switch->click();
}

void _SettingsToggleRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(_opacity);
    const int right = (_activity.isWorking() ? _spinner->x() : _switch->x()) - trailingGap;
    paintRowText(painter, rect(), right, _text);
}

} // namespace quindle
