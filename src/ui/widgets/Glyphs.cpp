/*
 * Draws small icons from lines and shapes instead of image files. paintGlyph maps the 24-unit grid
 * onto the caller's box, runs the drawing function for the glyph and puts the painter back as it
 * was. glyphIcon takes the same path on a transparent image and wraps the result as an icon.
 * Coordinates and pen widths in the drawing functions are therefore grid units and scale with the
 * box.
 */
#include "Glyphs.h"

#include "theme/KeptImage.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace quindle {

namespace {

// Every glyph is drawn on a 24-unit grid, scaled into its box.
constexpr qreal grid = 24;

QPen linePen(const QColor& colour, qreal width)
{
    // A width of 2 comes out as 1 pixel in a 12-pixel box.
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void drawBack(QPainter& p, const QColor& c)
{
    p.setPen(linePen(c, 2));
    p.drawLine(QPointF(19.5, 12), QPointF(4.5, 12));
    p.drawPolyline(QPolygonF{QPointF(11, 5.5), QPointF(4.5, 12), QPointF(11, 18.5)});
}

void drawErrorOutline(QPainter& p, const QColor& c)
{
    p.setPen(linePen(c, 2));
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(12, 7.5), QPointF(12, 12.5));
    // The dot is filled without a pen, as a stroke would add to its radius.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 16.2), 1.25, 1.25);
}

QPolygonF star(QPointF centre, qreal outer, qreal inner)
{
    QPolygonF points;
    // Ten corners, 36 degrees apart, alternate between the outer and inner radius. The first angle
    // is -90 degrees, which points up because y grows downwards: for centre (12, 9.7) and outer
    // radius 3.4 it gives (12, 6.3).
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? outer : inner;
        const qreal angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        points << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return points;
}

void drawPremiumBadge(QPainter& p, const QColor& c)
{
    p.setPen(linePen(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 9.5), 6.5, 6.5);
    // The ribbon tails are a polyline, so they stay open at the top where they meet the disc.
    p.drawPolyline(
        QPolygonF{QPointF(8.2, 15), QPointF(7.5, 21.5), QPointF(12, 19.5), QPointF(16.5, 21.5), QPointF(15.8, 15)});
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(star(QPointF(12, 9.7), 3.4, 1.45));
}

void drawMinimise(QPainter& p, const QColor& c)
{
    p.setPen(linePen(c, 1.6));
    p.drawLine(QPointF(6, 12), QPointF(18, 12));
}

void drawMaximise(QPainter& p, const QColor& c)
{
    p.setPen(linePen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(6.5, 6.5, 11, 11));
}

void drawRestore(QPainter& p, const QColor& c)
{
    p.setPen(linePen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(6, 9, 9, 9));
    // The rear window is drawn as the part that shows: the line leaves the front square's top edge
    // at (9, 9) and comes back to its right edge at (15, 15).
    p.drawPolyline(QPolygonF{QPointF(9, 9), QPointF(9, 6), QPointF(18, 6), QPointF(18, 15), QPointF(15, 15)});
}

void drawClose(QPainter& p, const QColor& c)
{
    p.setPen(linePen(c, 1.6));
    p.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
    p.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
}

void drawGlobe(QPainter& p, const QColor& c)
{
    p.setPen(linePen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawEllipse(QPointF(12, 12), 4, 9);
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
    // At 4.5 units from the centre the circle is about 7.8 wide to either side, so lines from 4.4
    // to 19.6 end just inside it.
    p.drawLine(QPointF(4.4, 7.5), QPointF(19.6, 7.5));
    p.drawLine(QPointF(4.4, 16.5), QPointF(19.6, 16.5));
}

void drawGear(QPainter& p, const QColor& c)
{
    constexpr int teeth = 8;
    constexpr qreal outer = 10, inner = 7.6;
    QPainterPath gear;
    for (int i = 0; i < teeth * 4; ++i) {
        // Each tooth: rise, top, fall, gap, in quarter steps of its share of the circle.
        const qreal angle = 2 * std::numbers::pi * (i - 0.5) / (teeth * 4);
        // A step is 11.25 degrees, and the half step back centres the first tooth on angle 0:
        // points 0 and 1 lie at -5.6 and 5.6 degrees on the outer radius, points 2 and 3 on the
        // inner one.
        const qreal radius = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const QPointF point(12 + radius * std::cos(angle), 12 + radius * std::sin(angle));
        if (i == 0)
            gear.moveTo(point);
        else
            gear.lineTo(point);
    }
    gear.closeSubpath();
    // With the path's default odd-even fill, this inner circle becomes a hole.
    gear.addEllipse(QPointF(12, 12), 3.2, 3.2);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(gear);
}

} // namespace

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    // Scaling comes after the move, so the box's corner is still taken in the caller's units. A
    // box that is not square stretches the glyph.
    painter.scale(box.width() / grid, box.height() / grid);
    switch (glyph) {
    case Glyph::back:
        drawBack(painter, colour);
        break;
    case Glyph::errorOutline:
        drawErrorOutline(painter, colour);
        break;
    case Glyph::premiumBadge:
        drawPremiumBadge(painter, colour);
        break;
    case Glyph::minimise:
        drawMinimise(painter, colour);
        break;
    case Glyph::maximise:
        drawMaximise(painter, colour);
        break;
    case Glyph::restore:
        drawRestore(painter, colour);
        break;
    case Glyph::close:
        drawClose(painter, colour);
        break;
    case Glyph::globe:
        drawGlobe(painter, colour);
        break;
    case Glyph::gear:
        drawGear(painter, colour);
        break;
    }
    painter.restore();
}

QIcon glyphIcon(Glyph glyph, const QColor& colour, int size, qreal devicePixelRatio)
{
    // Size 16 at a ratio of 1.5 makes 24 by 24 pixels; with the ratio set on the image, painting
    // still uses 16 by 16 units.
    QImage image(QSize(size, size) * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintGlyph(painter, glyph, QRectF(0, 0, size, size), colour);
    // Painting must end before the image is handed on.
    painter.end();
    return QIcon(keptPixmap(image));
}

} // namespace quindle
