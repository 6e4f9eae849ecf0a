#pragma once

#include <QImage>
#include <QPixmap>

namespace quindle {

// What is painted once and then kept (cached flags and icons, the globe's sprites, shadows) is kept
// as a copy of its pixels. An image holds on to the paint engine it was painted with, and to that
// engine's work buffers, for as long as its data lives, and QPixmap::fromImage() of a finished image
// keeps that same data: a few hundred cached flags held megabytes of idle engines that way.
inline QImage keptImage(const QImage& painted)
{
    return painted.copy();
}

inline QPixmap keptPixmap(const QImage& painted)
{
    QPixmap pixmap = QPixmap::fromImage(painted.copy());
    pixmap.setDevicePixelRatio(painted.devicePixelRatio());
    return pixmap;
}

} // namespace quindle
