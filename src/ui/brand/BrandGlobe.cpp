#include "BrandGlobe.h"

#include "core/MemoryRelease.h"
#include "core/QtThread.h"
#include "theme/Motion.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quindle {

namespace {

double easeInOutCubic(double t)
{
    // The halves meet at 0.5: t = 0.25 gives 0.0625 and t = 0.75 gives 0.9375.
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

// How far the picture moves between two view centres, in pixels at the disc's centre.
double pixelsBetween(GeoPoint a, GeoPoint b, double radius)
{
    // The remainder lies within -180 to 180, so longitudes 359 and 1 count as 2 degrees apart, not
    // 358.
    const double longitude = std::remainder(a.longitude - b.longitude, 360.0);
    const double degrees = std::max(std::abs(a.latitude - b.latitude), std::abs(longitude));
    return radius * degrees * std::numbers::pi / 180;
}

// Whether `a` drawn now would look as `b` did: the same marker, the picture moved by under half a pixel.
bool looksAlike(const GlobeFrame& a, const GlobeFrame& b, double radius)
{
    return a.place == b.place && a.connected == b.connected && a.ink == b.ink &&
           pixelsBetween(a.centre, b.centre, radius) < 0.5;
}

double fraction(const QElapsedTimer& clock, std::chrono::milliseconds whole)
{
    // The result may exceed 1, so callers cap or wrap it. A zero duration counts as complete: a
    // turn ends at once and a drift, wrapped, stays where it is.
    return whole.count() > 0 ? double(clock.elapsed()) / double(whole.count()) : 1.0;
}

} // namespace

BrandGlobe::BrandGlobe(BrandGlobeConfig config, QWidget* parent, GlobeTimings timings)
    : QWidget(parent)
    , _config(config)
    , _timings(timings)
    , _from(_view(config.place))
    , _to(_from)
{
    setObjectName(QStringLiteral("brandGlobe"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _ticker.setTimerType(Qt::PreciseTimer);
    connect(&_ticker, &QTimer::timeout, this, &BrandGlobe::_tick);
}

GeoPoint BrandGlobe::_view(const std::optional<GeoPoint>& place)
{
    if (!place)
        return {30.0, 10.0};
    // Centring 12 degrees south puts the place above the disc's middle. Latitude 52 gives 40,
    // while -55 gives -67, limited to -60.
    return {std::clamp(place->latitude - 12, -60.0, 60.0), place->longitude};
}

GeoPoint BrandGlobe::_centreAt(GeoPoint from, GeoPoint to, double turn, double drift)
{
    const double t = easeInOutCubic(std::clamp(turn, 0.0, 1.0));
    // Reduce the difference to at most half a turn either way: from 170 to -170 is -340, which
    // becomes 20, so the view crosses the date line.
    double d = std::fmod(to.longitude - from.longitude, 360.0);
    if (d < 0)
        d += 360;
    if (d > 180)
        d -= 360;
    return {from.latitude + (to.latitude - from.latitude) * t, from.longitude + d * t + drift * 360};
}

GeoPoint BrandGlobe::_current() const
{
    return _centreAt(_from, _to, _turnValue(), _driftValue());
}

double BrandGlobe::_turnValue() const
{
    return _turnClock.isValid() ? std::min(1.0, _turn + fraction(_turnClock, _timings.turn)) : _turn;
}

double BrandGlobe::_driftValue() const
{
    return _driftClock.isValid() ? std::fmod(_drift + fraction(_driftClock, _timings.driftPeriod), 1.0) : _drift;
}

double BrandGlobe::_radius() const
{
    // The factor must match the one in GlobePainter::paint, or movement would be measured for a
    // disc of another size.
    return 0.47 * std::min(width(), height());
}

GlobeFrame BrandGlobe::_frame() const
{
    return {_current(), _config.place, _config.connected, _config.ink};
}

void BrandGlobe::setConfiguration(BrandGlobeConfig config)
{
    if (config == _config)
        return;
    const bool placeChanged = config.place != _config.place;
    if (placeChanged) {
        // Read the view before any base or clock changes, since it is computed from them.
        const GeoPoint now = _current();
        // The drift is folded into the new start, so the turn begins exactly where the view is.
        _drift = 0;
        // Without the restart, time already folded into the start would be added again.
        if (_driftClock.isValid())
            _driftClock.restart();
        _from = now;
        _to = _view(config.place);
    }
    _config = config;
    if (placeChanged) {
        if (prefersReducedMotion()) {
            _turn = 1;
            _turnClock.invalidate();
        } else {
            _turn = 0;
            // While hidden, the turn waits at 0 and _resume starts its clock.
            if (isVisible())
                _turnClock.start();
        }
    }
    // This reads _config, so it must follow the assignment above; it also sets the ticker for a
    // new turn.
    _syncDrift();
    update();
}

void BrandGlobe::setDriftPhase(double phase)
{
    // Wraps into 0 to 1, also for negatives: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    _drift = phase - std::floor(phase);
    if (_driftClock.isValid())
        _driftClock.restart();
    update();
}

// The idle rotation runs while asked for, without a place, and unless the platform asked for
// animations to be turned off; it stops where it is and resumes from there.
void BrandGlobe::_syncDrift()
{
    _driftWanted = _config.idleDrift && !_config.place && !prefersReducedMotion();
    const bool running = _driftClock.isValid();
    if (_driftWanted && !running && isVisible())
        _driftClock.start();
    else if (!_driftWanted && running) {
        // Store the value before invalidating the clock, or the progress since its start is lost.
        _drift = _driftValue();
        _driftClock.invalidate();
    }
    _updateTicker();
}

std::chrono::milliseconds BrandGlobe::tickInterval() const
{
    if (isTurning())
        return _timings.turnFrame;
    // Pixels per millisecond at the disc's centre while drifting.
    const double speed = 2 * std::numbers::pi * _radius() / double(std::max<qint64>(1, _timings.driftPeriod.count()));
    if (speed <= 0)
        return std::chrono::milliseconds(1000);
    // At 360 by 360 with the default timings, the radius is 169.2 and the speed about 0.00886
    // pixels per millisecond, so 1.2 pixels take 135 ms. The clamp needs turnFrame to be at most
    // 1000 ms.
    const auto interval = static_cast<qint64>(std::round(_timings.driftStepPixels / speed));
    return std::chrono::milliseconds(std::clamp<qint64>(interval, _timings.turnFrame.count(), 1000));
}

void BrandGlobe::_updateTicker()
{
    const bool needed = isVisible() && (isTurning() || isDrifting());
    if (!needed) {
        _ticker.stop();
        return;
    }
    const auto interval = tickInterval();
    // Starting an active timer begins its wait anew, so it is left alone unless the interval
    // differs.
    if (!_ticker.isActive() || _ticker.intervalAsDuration() != interval)
        _ticker.start(interval);
}

void BrandGlobe::_tick()
{
    if (isTurning() && _turnValue() >= 1) {
        _turn = 1;
        _turnClock.invalidate();
        _updateTicker();
    }
    if (!_painted || !looksAlike(_frame(), *_painted, _radius()))
        update();
}

void BrandGlobe::_pause()
{
    _turn = _turnValue();
    _drift = _driftValue();
    _turnClock.invalidate();
    _driftClock.invalidate();
    _ticker.stop();
}

void BrandGlobe::_resume()
{
    if (_turn < 1)
        _turnClock.start();
    _syncDrift();
}

void BrandGlobe::_prepareFirstFrame()
{
    const GlobeFrame frame = _frame();
    const QSize size = this->size();
    const qreal ratio = devicePixelRatioF();
    _prepared = startOnQtThread([frame, size, ratio] {
        PreparedFrame prepared{frame, QImage(size * ratio, QImage::Format_ARGB32_Premultiplied), {}};
        prepared.image.setDevicePixelRatio(ratio);
        prepared.image.fill(Qt::transparent);
        QPainter painter(&prepared.image);
        prepared.painter.paint(painter, QRectF(QPointF(), QSizeF(size)), frame);
        return prepared;
    });
}

void BrandGlobe::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const GlobeFrame frame = _frame();
    if (_prepared.valid()) {
        PreparedFrame prepared = _prepared.get();
        // Its painter has the points' trigonometry, the sphere and the dots made for this size.
        _painter = std::move(prepared.painter);
        // What the other thread painted with stays in its own heap once freed, unless handed back.
        releaseFreedMemorySoon();
        // While the globe moves, the next tick paints it on from there; standing, it has to be the same.
        const bool alike =
            isTicking() ? GlobeFrame{prepared.frame.centre, frame.place, frame.connected, frame.ink} == prepared.frame
                        : looksAlike(frame, prepared.frame, _radius());
        if (prepared.image.size() == size() * devicePixelRatioF() && alike) {
            painter.drawImage(QPointF(), prepared.image);
            _painted = prepared.frame;
            return;
        }
    }
    _painter.paint(painter, rect(), frame);
    _painted = frame;
}

void BrandGlobe::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _resume();
}

void BrandGlobe::hideEvent(QHideEvent* event)
{
    _pause();
    QWidget::hideEvent(event);
}

void BrandGlobe::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!_painted && !_prepared.valid() && !size().isEmpty())
        _prepareFirstFrame();
    _updateTicker();
}

void BrandGlobe::changeEvent(QEvent* event)
{
    // The platform's animation preference arrives with the other system settings.
    if (event->type() == QEvent::ThemeChange || event->type() == QEvent::StyleChange) {
        if (prefersReducedMotion() && isTurning()) {
            _turn = 1;
            _turnClock.invalidate();
        }
        _syncDrift();
    }
    QWidget::changeEvent(event);
}

} // namespace quindle
