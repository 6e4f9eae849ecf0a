/*
 * Paints a shape as a blurred silhouette in one colour. paintBlurred() looks for a finished pixmap
 * in QPixmapCache; on a miss, blurredPixmap() draws the shape into an 8-bit mask, blurs that and
 * tints it. The offset is applied only when the pixmap is drawn, so a shape that merely moves
 * reuses its cached picture.
 */
#include "Shadow.h"

#include "KeptImage.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace quindle {

namespace {

// Three box blurs in a row approximate a Gaussian closely; these are their widths.
std::array<int, 3> boxWidths(qreal sigma)
{
    const qreal ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    // Widths must be odd so that each box has a centre pixel. For sigma 4, ideal is 8.06, so lower
    // is 7, upper is 9, m rounds from 1.5 to 2, and the widths are 7, 7, 9.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m = std::round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4));
    std::array<int, 3> widths{};
    for (int i = 0; i < 3; ++i)
        widths[i] = i < m ? lower : upper;
    return widths;
}

// One horizontal box blur pass of radius r over an 8-bit mask stored row by row.
void boxBlurRows(std::vector<uchar>& source, std::vector<uchar>& target, int width, int height, int r)
{
    const qreal scale = 1.0 / (2 * r + 1);
    for (int y = 0; y < height; ++y) {
        const uchar* in = source.data() + y * width;
        uchar* out = target.data() + y * width;
        int sum = 0;
        // The window around the first pixel; positions outside the row repeat its edge pixel.
        for (int x = -r; x <= r; ++x)
            sum += in[std::clamp(x, 0, width - 1)];
        for (int x = 0; x < width; ++x) {
            out[x] = static_cast<uchar>(std::lround(sum * scale));
            // Slides the window by one pixel, so the cost does not grow with the radius.
            sum += in[std::min(x + r + 1, width - 1)] - in[std::max(x - r, 0)];
        }
    }
}

void transpose(const std::vector<uchar>& source, std::vector<uchar>& target, int width, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            target[x * height + y] = source[y * width + x];
}

void gaussianBlur(QImage& mask, qreal sigma)
{
    const int width = mask.width();
    const int height = mask.height();
    std::vector<uchar> a(static_cast<size_t>(width) * height);
    std::vector<uchar> b(a.size());
    // Copied row by row because QImage pads its scan lines, while the vectors are packed tightly.
    for (int y = 0; y < height; ++y)
        std::copy_n(mask.constScanLine(y), width, a.begin() + y * width);
    const auto passes = [&](int rowLength, int rows) {
        for (int box : boxWidths(sigma)) {
            // A width of 7 gives radius 3. The swap leaves the newest result in `a` after each
            // pass.
            boxBlurRows(a, b, rowLength, rows, (box - 1) / 2);
            a.swap(b);
        }
    };
    // Blur the rows, turn the columns into rows, blur those, and turn the result back.
    passes(width, height);
    transpose(a, b, width, height);
    a.swap(b);
    passes(height, width);
    transpose(a, b, height, width);
    for (int y = 0; y < height; ++y)
        std::copy_n(b.begin() + y * width, width, mask.scanLine(y));
}

QString cacheKey(const QPainterPath& shape, const QColor& colour, qreal sigma, qreal ratio)
{
    const QPointF origin = shape.boundingRect().topLeft();
    size_t hash = qHash(shape.elementCount());
    for (int i = 0; i < shape.elementCount(); ++i) {
        const QPainterPath::Element element = shape.elementAt(i);
        // Positions count from the shape's own corner, in 1/64 steps, so the same outline
        // elsewhere gets the same key.
        hash = qHashMulti(hash, element.type, qRound((element.x - origin.x()) * 64),
                          qRound((element.y - origin.y()) * 64));
    }
    return QStringLiteral("quindle-blur:%1:%2:%3:%4").arg(hash).arg(colour.rgba()).arg(sigma).arg(ratio);
}

QPixmap blurredPixmap(const QPainterPath& shape, const QColor& colour, qreal sigma, qreal ratio, int margin)
{
    const QRectF bounds = shape.boundingRect();
    const QSize size = (bounds.size() + QSizeF(2 * margin, 2 * margin)).toSize() * ratio + QSize(1, 1);
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.translate(margin - bounds.left(), margin - bounds.top());
        painter.fillPath(shape, Qt::black);
    }
    // The mask is in device pixels, so sigma is scaled to match.
    gaussianBlur(mask, sigma * ratio);
    QImage tinted(size, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    {
        QPainter painter(&tinted);
        painter.drawImage(0, 0, mask);
        // Keeps the colour only where the mask has coverage, and in proportion to it.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), colour);
    }
    QPixmap pixmap = keptPixmap(tinted);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

void paintBlurred(QPainter& painter, const QPainterPath& shape, const QColor& colour, qreal sigma, QPointF offset)
{
    if (shape.isEmpty() || colour.alpha() == 0)
        return;
    if (sigma <= 0) {
        painter.fillPath(shape.translated(offset), colour);
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Room for the blur to fade out: sigma 4 gives 12, while the three boxes reach 3 + 3 + 4 = 10
    // pixels at ratio 1.
    const int margin = static_cast<int>(std::ceil(3 * sigma));
    const QString key = cacheKey(shape, colour, sigma, ratio);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = blurredPixmap(shape, colour, sigma, ratio, margin);
        QPixmapCache::insert(key, pixmap);
    }
    painter.drawPixmap(shape.boundingRect().topLeft() + offset - QPointF(margin, margin), pixmap);
}

} // namespace quindle
