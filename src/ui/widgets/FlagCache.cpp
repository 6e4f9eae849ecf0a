#include "FlagCache.h"

#include "CountryCodes.h"
#include "core/MemoryRelease.h"
#include "theme/Fonts.h"
#include "theme/KeptImage.h"
#include "widgets/VectorArt.h"

#include <QCache>
#include <QFile>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quindle {

namespace {

QCache<QString, QPixmap>& cache()
{
    static QCache<QString, QPixmap> renderings(FlagCache::keptFlags);
    return renderings;
}

QString resourceFor(const QString& countryCode)
{
    return QStringLiteral(":/assets/flags/4x3/%1.qpic").arg(countryCode.toLower());
}

} // namespace

bool FlagCache::has(const QString& countryCode)
{
    initAssets();
    // Only a country's own code gets a flag: the flag set also draws regions, organisations and
    // placeholders (EU, UN, XX), which would pass a server's made-up code off as a country. Only
    // such a code reaches the resource path.
    return isAssignedCountryCode(countryCode) && QFile::exists(resourceFor(countryCode));
}

QPixmap FlagCache::flag(const QString& countryCode, QSize size, qreal devicePixelRatio, qreal radius)
{
    if (!has(countryCode) || size.isEmpty())
        return {};
    const int width = qMax(1, int(std::lround(size.width() * devicePixelRatio)));
    const int height = qMax(1, int(std::lround(size.height() * devicePixelRatio)));
    const QString key =
        QStringLiteral("%1/%2x%3/%4").arg(countryCode.toLower()).arg(width).arg(height).arg(radius * devicePixelRatio);
    if (const QPixmap* found = cache().object(key))
        return *found;

    const VectorArt art = VectorArt::load(resourceFor(countryCode));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (radius > 0) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(0, 0, width, height), radius * devicePixelRatio, radius * devicePixelRatio);
            painter.setClipPath(clip);
        }
        // Cover the box: scale by the larger factor and centre, cutting what spills over.
        const QSizeF natural = art.isValid() ? art.viewBox() : QSizeF(640, 480);
        const qreal scale = qMax(width / natural.width(), height / natural.height());
        const QSizeF drawn = natural * scale;
        art.render(painter,
                   QRectF((width - drawn.width()) / 2, (height - drawn.height()) / 2, drawn.width(), drawn.height()));
    }
    QPixmap pixmap = keptPixmap(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache().insert(key, new QPixmap(pixmap));
    // Replaying a picture leaves its working memory freed but kept; flags come in bursts as a list
    // scrolls, and the leftovers go back once it stops.
    releaseFreedMemorySoon();
    return pixmap;
}

} // namespace quindle
