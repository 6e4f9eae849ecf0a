#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace quindle {

// A shadow as designers specify it: colour, offset and blur radius in logical pixels.
struct BoxShadow {
    QColor colour;
    QPointF offset;
    qreal blurRadius = 0;

    // The Gaussian's standard deviation that a blur radius stands for.
    qreal sigma() const { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }
};

// Paints `shape` filled with `colour` and blurred with a Gaussian of `sigma`, moved by `offset`.
// The blurred mask is cached by the shape's form and size, so repeated frames cost one blit.
void paintBlurred(QPainter& painter, const QPainterPath& shape, const QColor& colour, qreal sigma, QPointF offset = {});

inline void paintShadow(QPainter& painter, const QPainterPath& shape, const BoxShadow& shadow)
{
    paintBlurred(painter, shape, shadow.colour, shadow.sigma(), shadow.offset);
}

} // namespace quindle
