#include "SettingsRow.h"

#include "widgets/BusyIndicator.h"

#include <QKeyEvent>
#include <QPainter>

namespace quindle {

using namespace rowlook;

_SettingsRow::_SettingsRow(Icon icon, const QString& title, Icon trailing, QWidget* parent)
    : QAbstractButton(parent)
    , _text{icon, title, std::nullopt}
    , _trailing(trailing)
    , _spinner(rowSpinner("rowSpinner", this))
{
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void _SettingsRow::setSubtitle(const std::optional<QString>& subtitle)
{
    if (_text.subtitle == subtitle)
        return;
    _text.subtitle = subtitle;
    setAccessibleDescription(subtitle.value_or(QString()));
    update();
}

void _SettingsRow::setTrailingIcon(Icon icon)
{
    if (_trailing == icon)
        return;
    _trailing = icon;
    update();
}

void _SettingsRow::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(_opacity, opacity))
        return;
    _opacity = opacity;
    update();
}

void _SettingsRow::setWorking(bool working)
{
    if (!_activity.setWorking(working))
        return;
    _spinner->setVisible(working);
    _syncEnabled();
    update();
}

void _SettingsRow::setHeld(bool held)
{
    if (_activity.setHeld(held))
        _syncEnabled();
}

QSize _SettingsRow::sizeHint() const
{
    return {preferredWidth, rowHeight};
}

QSize _SettingsRow::minimumSizeHint() const
{
    return {textLeft + minimumTextWidth, rowHeight};
}

void _SettingsRow::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    _spinner->move(width() - sidePadding - (trailingIconSize + spinnerSize) / 2, (height() - spinnerSize) / 2);
}

void _SettingsRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void _SettingsRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintRowBackground(painter, rect(), isEnabled() && underMouse(), isDown(), hasFocus());
    painter.setOpacity(_opacity);
    const int trailingLeft = width() - sidePadding - trailingIconSize;
    paintRowText(painter, rect(), trailingLeft - trailingGap, _text);
    if (!_activity.isWorking()) {
        painter.setRenderHint(QPainter::Antialiasing);
        paintIcon(painter, _trailing,
                  QRectF(trailingLeft, (height() - trailingIconSize) / 2.0, trailingIconSize, trailingIconSize),
                  colors::hintOnWhite);
    }
}

} // namespace quindle
