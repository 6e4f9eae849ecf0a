/*
 * Draws a globe frame in layers: shaded sphere, land dots, rim line and, on top, the place marker.
 * Depth, the cosine of the angle from the view centre, decides which points are hidden and how
 * strongly the rest show. The land trigonometry is kept once built, while the sphere picture and
 * the dot sprites are rebuilt when radius, ink or device pixel ratio changes. A frame that only
 * moves the view centre therefore reuses all three.
 */
#include "GlobePainter.h"

#include "LandDotTable.h"
#include "theme/Colors.h"
#include "theme/KeptImage.h"
#include "theme/Shadow.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quindle {

namespace {

constexpr double degrees = std::numbers::pi / 180;

struct InkLook {
    QColor dot;
    QColor sphereLight;
    QColor sphereEdge;
    // Band 0 uses this opacity and each nearer band adds one step: white dots run from 0.18 to
    // 0.82, blue ones from 0.14 to 0.66.
    double bandOpacity;
    double bandOpacityStep;
    double rimOpacity;
};

InkLook look(GlobeInk ink)
{
    if (ink == GlobeInk::whiteOnBlue)
        return {colors::white, colors::globeBlueLight, colors::brandBlue, 0.18, 0.16, 0.35};
    return {colors::brandBlue, colors::globePaleLight, colors::globePaleEdge, 0.14, 0.13, 0.22};
}

QPainterPath disc(QPointF centre, double radius)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

} // namespace

GlobePainter::GlobePainter() = default;

void GlobePainter::_preparePoints()
{
    if (!_points.empty())
        return;
    const auto dots = landDots();
    _points.reserve(dots.size());
    // The dots come row by row, so the latitude's sine and cosine change only with the row.
    qint16 row = 0;
    double sine = 0;
    double cosine = 1;
    for (const LandDot& dot : dots) {
        if (_points.empty() || dot.latitude10 != row) {
            row = dot.latitude10;
            // The table holds tenths of a degree, so 525 means 52.5 degrees.
            const double latitude = row / 10.0 * degrees;
            sine = std::sin(latitude);
            cosine = std::cos(latitude);
        }
        _points.push_back({sine, cosine, dot.longitude10 / 10.0 * degrees});
    }
    // Any band can then take every dot without reallocating, and clearing it between frames keeps
    // that capacity.
    for (auto& band : _bands)
        band.reserve(_points.size());
}

GlobeProjection GlobePainter::project(GeoPoint centre, double latitude, double longitude, double radius)
{
    const double phi0 = centre.latitude * degrees;
    const double phi = latitude * degrees;
    const double lambda = (longitude - centre.longitude) * degrees;
    // The second value is negated because screen y grows downwards. Seen from (0, 0), latitude 30
    // on the same meridian lands half a radius above the centre at depth 0.87, and longitude 90 on
    // the equator lands on the rim at depth 0.
    return {
        radius * std::cos(phi) * std::sin(lambda),
        -radius * (std::cos(phi0) * std::sin(phi) - std::sin(phi0) * std::cos(phi) * std::cos(lambda)),
        std::sin(phi0) * std::sin(phi) + std::cos(phi0) * std::cos(phi) * std::cos(lambda),
    };
}

void GlobePainter::paint(QPainter& painter, const QRectF& area, const GlobeFrame& frame)
{
    const QPointF centre = area.center();
    const double radius = 0.47 * std::min(area.width(), area.height());
    if (radius <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    _paintSphere(painter, centre, radius, frame.ink);
    _paintDots(painter, centre, radius, frame);
    const InkLook colours = look(frame.ink);
    painter.setPen(QPen(colors::withOpacity(colours.dot, colours.rimOpacity), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
    _paintMarker(painter, centre, radius, frame);
    painter.restore();
}

// The shaded disc only changes with the size and the ink, so it is drawn once into a pixmap.
void GlobePainter::_paintSphere(QPainter& painter, QPointF centre, double radius, GlobeInk ink)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The ratio belongs to the key because the picture is made in device pixels; moving to a
    // screen with another scale redraws it.
    if (_sphere.isNull() || _sphereRadius != radius || _sphereInk != ink || _sphereRatio != ratio) {
        // Two spare pixels leave room for the smoothed edge: radius 169.2 at ratio 2 gives 677 + 2
        // = 679.
        const int side = static_cast<int>(std::ceil(2 * radius * ratio)) + 2;
        QImage sphere(side, side, QImage::Format_ARGB32_Premultiplied);
        sphere.setDevicePixelRatio(ratio);
        sphere.fill(Qt::transparent);
        QPainter sp(&sphere);
        sp.setRenderHint(QPainter::Antialiasing);
        const QPointF c(side / ratio / 2, side / ratio / 2);
        const InkLook colours = look(ink);
        // The highlight sits up and to the left. The far rim is about 1.46 radii from it, just
        // past the gradient's end, and takes the plain edge colour.
        QRadialGradient gradient(c + QPointF(-0.3 * radius, -0.35 * radius), 1.4 * radius);
        gradient.setColorAt(0, colours.sphereLight);
        gradient.setColorAt(1, colours.sphereEdge);
        sp.setPen(Qt::NoPen);
        sp.setBrush(gradient);
        sp.drawEllipse(c, radius, radius);
        sp.end();
        _sphere = keptPixmap(sphere);
        _sphereRadius = radius;
        _sphereInk = ink;
        _sphereRatio = ratio;
    }
    const QSizeF size = QSizeF(_sphere.size()) / ratio;
    painter.drawPixmap(centre - QPointF(size.width() / 2, size.height() / 2), _sphere);
}

void GlobePainter::_paintDots(QPainter& painter, QPointF centre, double radius, const GlobeFrame& frame)
{
    _preparePoints();
    // The loop below repeats the formula of project() with the view's sine and cosine taken out.
    // Both must stay in step, or the marker would no longer sit on its place among the dots.
    const double phi0 = frame.centre.latitude * degrees;
    const double sin0 = std::sin(phi0);
    const double cos0 = std::cos(phi0);
    const double lambda0 = frame.centre.longitude * degrees;
    for (auto& band : _bands)
        band.clear();
    for (const Trig& point : _points) {
        const double lambda = point.longitude - lambda0;
        const double cosLambda = std::cos(lambda);
        const double depth = sin0 * point.sinLatitude + cos0 * point.cosLatitude * cosLambda;
        // Skips the far side and a thin strip at the rim.
        if (depth <= 0.02)
            continue;
        const double x = radius * point.cosLatitude * std::sin(lambda);
        const double y = -radius * (cos0 * point.sinLatitude - sin0 * point.cosLatitude * cosLambda);
        // Depth 0.5 falls in band 2; depth 1 would give 5 and is held at 4.
        const int band = std::min(4, static_cast<int>(depth * 5));
        _bands[band].emplace_back(centre.x() + x, centre.y() + y);
    }
    // Stamping a ready-made dot is many times cheaper than stroking thousands of round points.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const Sprites& sprites = _dotSprites(radius, frame.ink, ratio);
    // An image's width is in device pixels, as are the positions below. One value serves all
    // sprites because they share one side length.
    const double half = sprites[0].width() / 2.0;
    for (int i = 0; i < 5; ++i) {
        for (const QPointF& point : _bands[i]) {
            // Device pixel of the sprite's corner, and which half-pixel offset fits best.
            const double x = point.x() * ratio - half;
            const double y = point.y() * ratio - half;
            // Rounds to the nearest half pixel: 10.6 keeps corner 10 with the shifted sprite,
            // while 10.8 takes corner 11 with the unshifted one. The error is at most a quarter
            // pixel on each axis.
            const double cornerX = std::floor(x + 0.25);
            const double cornerY = std::floor(y + 0.25);
            const int phase = (x - cornerX >= 0.25 ? 1 : 0) + (y - cornerY >= 0.25 ? 2 : 0);
            painter.drawImage(QPointF(cornerX / ratio, cornerY / ratio), sprites[i * phases + phase]);
        }
    }
}

const GlobePainter::Sprites& GlobePainter::_dotSprites(double radius, GlobeInk ink, qreal ratio)
{
    if (_spriteRadius == radius && _spriteInk == ink && _spriteRatio == ratio && !_sprites[0].isNull())
        return _sprites;
    const InkLook colours = look(ink);
    const double largest = 0.022 * radius * (0.75 + 0.06 * 4) * ratio;
    // Sized for the largest dot, band 4. The three extra pixels leave at least one clear pixel
    // beside a dot shifted by half a pixel. For radius 169.2 at ratio 1 the dot is 3.69 across and
    // the side 7.
    const int side = static_cast<int>(std::ceil(largest)) + 3;
    for (int band = 0; band < 5; ++band) {
        const double diameter = 0.022 * radius * (0.75 + 0.06 * band) * ratio;
        const QColor colour = colors::withOpacity(colours.dot, colours.bandOpacity + colours.bandOpacityStep * band);
        for (int phase = 0; phase < phases; ++phase) {
            QImage sprite(side, side, QImage::Format_ARGB32_Premultiplied);
            sprite.fill(Qt::transparent);
            QPainter p(&sprite);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            // Bit 1 shifts right and bit 2 shifts down, matching the phase computed in _paintDots.
            const QPointF centre(side / 2.0 + (phase & 1 ? 0.5 : 0), side / 2.0 + (phase & 2 ? 0.5 : 0));
            p.drawEllipse(centre, diameter / 2, diameter / 2);
            p.end();
            // Set only after drawing, so that the coordinates above count device pixels.
            sprite.setDevicePixelRatio(ratio);
            _sprites[band * phases + phase] = keptImage(sprite);
        }
    }
    _spriteRadius = radius;
    _spriteInk = ink;
    _spriteRatio = ratio;
    return _sprites;
}

void GlobePainter::_paintMarker(QPainter& painter, QPointF centre, double radius, const GlobeFrame& frame)
{
    if (!frame.place)
        return;
    const GlobeProjection at = project(frame.centre, frame.place->latitude, frame.place->longitude, radius);
    // The marker disappears shortly before its place reaches the rim, and stays away behind the
    // globe.
    if (at.depth <= 0.05)
        return;
    const QPointF m = centre + QPointF(at.x, at.y);
    // Shadow, fill and check mark fade with depth towards the rim; the white ring keeps full
    // strength. The upper limit catches rounding just above 1.
    const double alpha = std::clamp(at.depth, 0.0, 1.0);
    const double r = radius * (frame.connected ? 0.075 : 0.045);

    // The lowered opacity must apply to the shadow only, hence the separate save and restore.
    painter.save();
    painter.setOpacity(0.1 * alpha);
    paintBlurred(painter, disc(m, 3 + r), Qt::black, 4);
    painter.restore();

    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::white);
    painter.drawEllipse(m, 2.5 + r, 2.5 + r);
    painter.setBrush(colors::withOpacity(frame.connected ? colors::connectedGreen : colors::brandBlue, alpha));
    painter.drawEllipse(m, r, r);
    if (!frame.connected)
        return;
    QPainterPath check;
    check.moveTo(m.x() - 0.5 * r, m.y());
    check.lineTo(m.x() - 0.125 * r, m.y() + 0.35 * r);
    check.lineTo(m.x() + 0.5 * r, m.y() - 0.3 * r);
    // The stroke scales with the marker but stays at least 2 wide: r = 12.7 gives about 2.8, and
    // below r = 9.1 the minimum applies.
    QPen pen(colors::withOpacity(colors::white, alpha), std::max(2.0, 0.22 * r), Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
}

} // namespace quindle
