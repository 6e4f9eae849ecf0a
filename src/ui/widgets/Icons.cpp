#include "Icons.h"

#include "theme/Fonts.h"
#include "theme/KeptImage.h"
#include "widgets/VectorArt.h"

#include <QHash>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace quindle {

namespace {

const char* fileName(Icon icon)
{
    switch (icon) {
    case Icon::search:
        return "search";
    case Icon::shield:
        return "shield";
    case Icon::timer:
        return "timer";
    case Icon::lock:
        return "lock";
    case Icon::lockOpen:
        return "lock_open";
    case Icon::description:
        return "description";
    case Icon::contentCopy:
        return "content_copy";
    case Icon::check:
        return "check";
    case Icon::close:
        return "close";
    case Icon::chevronRight:
        return "chevron_right";
    case Icon::favorite:
        return "favorite";
    case Icon::favoriteBorder:
        return "favorite_border";
    case Icon::swapHoriz:
        return "swap_horiz";
    case Icon::tv:
        return "tv";
    case Icon::explore:
        return "explore";
    case Icon::checkCircle:
        return "check_circle";
    case Icon::errorOutline:
        return "error_outline";
    case Icon::radioUnchecked:
        return "radio_button_unchecked";
    case Icon::cancel:
        return "cancel";
    case Icon::gppMaybe:
        return "gpp_maybe";
    case Icon::gppGood:
        return "gpp_good";
    case Icon::publicGlobe:
        return "public";
    case Icon::warningAmber:
        return "warning_amber";
    case Icon::security:
        return "security";
    case Icon::bolt:
        return "bolt";
    case Icon::menuBook:
        return "menu_book";
    case Icon::logout:
        return "logout";
    case Icon::deleteOutline:
        return "delete_outline";
    case Icon::openInNew:
        return "open_in_new";
    case Icon::expandMore:
        return "expand_more";
    case Icon::info:
        return "info";
    case Icon::accountCircle:
        return "account_circle";
    case Icon::workspacePremium:
        return "workspace_premium";
    case Icon::powerSettings:
        return "power_settings_new";
    case Icon::autorenew:
        return "autorenew";
    case Icon::language:
        return "language";
    case Icon::arrowBack:
        return "arrow_back";
    case Icon::remove:
        return "remove";
    case Icon::cropDin:
        return "crop_din";
    case Icon::filterNone:
        return "filter_none";
    case Icon::settingsFilled:
        return "filled/settings";
    }
    return "info";
}

// The icon in `colour`, `size` logical pixels at `devicePixelRatio`, its art moved right and down by
// `shift` device pixels (each under one) inside a pixmap grown to hold it. Rendered once per icon,
// colour, size, ratio and shift.
QPixmap renderedIcon(Icon icon, const QColor& colour, int size, qreal devicePixelRatio, QPointF shift)
{
    initAssets();
    static QHash<QString, QPixmap> cache;
    const int pixels = qMax(1, int(std::lround(size * devicePixelRatio)));
    const QString key = QStringLiteral("%1/%2/%3/%4/%5/%6")
                            .arg(int(icon))
                            .arg(colour.rgba())
                            .arg(size)
                            .arg(pixels)
                            .arg(shift.x())
                            .arg(shift.y());
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;

    QImage image(int(std::ceil(pixels + shift.x())), int(std::ceil(pixels + shift.y())),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        const VectorArt art =
            VectorArt::load(QStringLiteral(":/assets/icons/material/%1.qpic").arg(QLatin1String(fileName(icon))));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        art.render(painter, QRectF(shift, QSizeF(pixels, pixels)));
        // The files draw in black; keep their coverage and give it the asked colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    QPixmap pixmap = keptPixmap(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

// The part of a device coordinate past its whole pixel, in sixteenths, so that the few shifts a screen
// gives share their renderings and a coordinate a rounding error short of a pixel counts as on it.
qreal belowWholePixel(qreal coordinate)
{
    const qreal sixteenths = std::round((coordinate - std::floor(coordinate)) * 16) / 16;
    return sixteenths >= 1 ? 0 : sixteenths;
}

} // namespace

QPixmap iconPixmap(Icon icon, const QColor& colour, int size, qreal devicePixelRatio)
{
    return renderedIcon(icon, colour, size, devicePixelRatio, QPointF());
}

QIcon iconFor(Icon icon, const QColor& colour, int size)
{
    QIcon result;
    // For size 20 the icon holds images of 20 and 40 pixels, and Qt picks between them by the
    // screen's ratio.
    result.addPixmap(iconPixmap(icon, colour, size, 1.0));
    result.addPixmap(iconPixmap(icon, colour, size, 2.0));
    return result;
}

void paintIcon(QPainter& painter, Icon icon, const QRectF& box, const QColor& colour, IconPlacement placement)
{
    const int size = int(std::lround(qMin(box.width(), box.height())));
    const QPointF topLeft = box.center() - QPointF(size, size) / 2.0;
    // The device's own pixels per logical one: a widget rendered into a 2x image reports its
    // screen's ratio as its device's, while the painter's transform carries the image's.
    const QTransform toDevice = painter.deviceTransform();
    const bool upright =
        toDevice.type() <= QTransform::TxScale && toDevice.m11() > 0 && toDevice.m11() == toDevice.m22();
    if (placement == IconPlacement::exact && upright) {
        // The pixmap goes to the whole device pixel at or before the box's corner, the art inside it
        // by the rest, so nothing is resampled.
        const qreal ratio = toDevice.m11();
        const QPointF device = toDevice.map(topLeft);
        const QPointF shift(belowWholePixel(device.x()), belowWholePixel(device.y()));
        painter.drawPixmap(topLeft - shift / ratio, renderedIcon(icon, colour, size, ratio, shift));
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = iconPixmap(icon, colour, size, ratio);
    painter.drawPixmap(QRectF(topLeft, QSizeF(size, size)), pixmap, QRectF(pixmap.rect()));
}

} // namespace quindle
