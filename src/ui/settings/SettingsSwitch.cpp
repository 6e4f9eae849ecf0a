#include "SettingsSwitch.h"

#include "SettingsRowLook.h"

#include <QPainter>

namespace quindle {

namespace {
constexpr int knobSize = 20;
const QColor offTrack{0xD0, 0xD5, 0xDD};
} // namespace

SettingsSwitch::SettingsSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    // Reached with Tab; a click does not leave a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT toggleRequested(!isChecked()); });
}

void SettingsSwitch::setOn(bool on)
{
    if (isChecked() != on)
        setChecked(on);
}

void SettingsSwitch::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(_opacity, opacity))
        return;
    _opacity = opacity;
    update();
}

QSize SettingsSwitch::sizeHint() const
{
    return {trackWidth + 6, trackHeight + 6};
}

void SettingsSwitch::nextCheckState()
{
    // The owner sets the value once it has decided; a press alone changes nothing.
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(_opacity);
    const QRectF track((width() - trackWidth) / 2.0, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    const qreal radius = trackHeight / 2.0;
    if (hasFocus()) {
        painter.setPen(QPen(rowlook::focusRing, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? colors::brandBlue : offTrack);
    painter.drawRoundedRect(track, radius, radius);
    const qreal margin = (trackHeight - knobSize) / 2.0;
    const qreal x = isChecked() ? track.right() - margin - knobSize : track.left() + margin;
    const QRectF knob(x, track.top() + margin, knobSize, knobSize);
    painter.setBrush(colors::withOpacity(Qt::black, 0.12));
    painter.drawEllipse(knob.translated(0, 1));
    painter.setBrush(colors::white);
    painter.drawEllipse(knob);
}

} // namespace quindle
