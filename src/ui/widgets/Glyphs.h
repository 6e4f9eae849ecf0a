#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace quindle {

// The few line icons the shell and the sign-in screens draw themselves, so no icon font or image
// set is shipped for them.
enum class Glyph { back, errorOutline, premiumBadge, minimise, maximise, restore, close, globe, gear };

// Draws `glyph` into `box` (a square works best) with lines and fills of `colour`.
void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& colour);
// The glyph as an icon of `size` logical pixels, sharp on high-density screens.
QIcon glyphIcon(Glyph glyph, const QColor& colour, int size, qreal devicePixelRatio = 2.0);

} // namespace quindle
