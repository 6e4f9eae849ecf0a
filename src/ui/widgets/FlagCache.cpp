#include "FlagCache.h"

#include "CountryCodes.h"
#include "core/MemoryRelease.h"
#include "theme/Fonts.h"
#include "theme/KeptImage.h"
#include "widgets/VectorArt.h"

#include <QCache>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QResource>

#include <algorithm>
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

// The flags' pictures lie in one block of the executable (the resource compiler writes a list's files
// one after the other), compressed, and painting each reads its piece: once a long list has been
// scrolled from end to end, all 1.4 MB of it would stay resident for the rest of the run. The block is
// handed back to the system whenever freed memory is; a flag painted later reads its piece again.
void dropFlagDataOnRelease()
{
    static const bool registered = [] {
        const uchar* first = nullptr;
        const uchar* last = nullptr;
        QDirIterator flags(QStringLiteral(":/assets/flags/4x3"), QDir::Files);
        while (flags.hasNext()) {
            const QResource resource(flags.next());
            const uchar* data = resource.data();
            if (!data)
                continue;
            first = first ? std::min(first, data) : data;
            last = std::max(last, data + resource.size());
        }
        if (first)
            alsoOnRelease([first, last] { dropFilePages(first, std::size_t(last - first)); });
        return true;
    }();
    Q_UNUSED(registered);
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
    // scrolls, and the leftovers go back once it stops, and with them the pictures' pages.
    dropFlagDataOnRelease();
    releaseFreedMemorySoon();
    return pixmap;
}

} // namespace quindle
