#pragma once

#include "GeoPoint.h"
#include "GlobeInk.h"

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace quindle {

// A point of the sphere after the orthographic projection: offset from the disc's centre in
// screen coordinates (y downwards) and depth (1 at the centre, 0 on the rim, below 0 behind).
struct GlobeProjection {
    double x = 0;
    double y = 0;
    double depth = 0;
};

// Everything one frame depends on; two equal frames look the same.
struct GlobeFrame {
    GeoPoint centre;
    std::optional<GeoPoint> place;
    bool connected = false;
    GlobeInk ink = GlobeInk::blueOnWhite;

    friend bool operator==(const GlobeFrame&, const GlobeFrame&) = default;
};

// Paints the dotted globe. Keeps the land points' trigonometry and the sphere's picture between
// frames, so a frame costs a projection and a few batched draws. The trigonometry is worked out
// with the first frame, not when the painter is made, so that building a screen stays quick.
class GlobePainter {
public:
    GlobePainter();

    static GlobeProjection project(GeoPoint centre, double latitude, double longitude, double radius);

    // Paints `frame` into the square inscribed in `area`.
    void paint(QPainter& painter, const QRectF& area, const GlobeFrame& frame);

private:
    struct Trig {
        double sinLatitude;
        double cosLatitude;
        double longitude; // radians
    };

    // One dot per depth band at each of four half-pixel offsets, so dots land within half a pixel
    // of their place.
    static constexpr int phases = 4;
    using Sprites = std::array<QImage, 5 * phases>;

    void _preparePoints();
    void _paintSphere(QPainter& painter, QPointF centre, double radius, GlobeInk ink);
    const Sprites& _dotSprites(double radius, GlobeInk ink, qreal ratio);
    void _paintDots(QPainter& painter, QPointF centre, double radius, const GlobeFrame& frame);
    void _paintMarker(QPainter& painter, QPointF centre, double radius, const GlobeFrame& frame);

    std::vector<Trig> _points;
    std::vector<QPointF> _bands[5];
    Sprites _sprites;
    double _spriteRadius = 0;
    GlobeInk _spriteInk = GlobeInk::blueOnWhite;
    qreal _spriteRatio = 0;
    QPixmap _sphere;
    double _sphereRadius = 0;
    GlobeInk _sphereInk = GlobeInk::blueOnWhite;
    qreal _sphereRatio = 0;
};

} // namespace quindle
