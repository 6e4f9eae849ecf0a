#include "BusyIndicator.h"

#include "theme/Motion.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace quindle {

namespace {
// One turn of the ring, one sweep of the bar.
constexpr qint64 cycleMs = 1'400;
// About 30 frames a second: smooth enough for a small indicator at a fraction of the cost of 60.
constexpr int frameMs = 33;
} // namespace

BusyIndicator::BusyIndicator(Shape shape, QSize size, QColor colour, qreal stroke, QWidget* parent)
    : QWidget(parent)
    , _shape(shape)
    , _size(size)
    , _colour(colour)
    , _stroke(stroke)
{
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _frames.setInterval(frameMs);
    connect(&_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _clock.start();
    if (!prefersReducedMotion())
        _frames.start();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    _frames.stop();
    QWidget::hideEvent(event);
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qint64 elapsed = _clock.isValid() && _frames.isActive() ? _clock.elapsed() : 0;
    const qreal phase = static_cast<qreal>(elapsed % cycleMs) / cycleMs;
    if (_shape == Shape::ring)
        _paintRing(painter, phase);
    else
        _paintBar(painter, phase);
}

void BusyIndicator::_paintRing(QPainter& painter, qreal phase)
{
    QPen pen(_colour, _stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const qreal inset = _stroke / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The arc breathes between a quarter and three quarters of the circle as it turns.
    const qreal span = 90 + 180 * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * phase));
    const qreal start = -360 * phase * 1.5;
    painter.drawArc(box, qRound(start * 16), qRound(-span * 16));
}

void BusyIndicator::_paintBar(QPainter& painter, qreal phase)
{
    const QRectF track = rect();
    const qreal radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(_track);
    painter.drawRoundedRect(track, radius, radius);
    // A segment of 40 % of the track slides in from the left and out at the right.
    const qreal segment = track.width() * 0.4;
    const qreal left = -segment + (track.width() + segment) * phase;
    painter.setClipRect(track);
    painter.setBrush(_colour);
    painter.drawRoundedRect(QRectF(left, 0, segment, track.height()), radius, radius);
}

} // namespace quindle
