#include "BrandLogo.h"

#include "core/QtThread.h"
#include "theme/Colors.h"
#include "theme/Fonts.h"
#include "widgets/IcoIcon.h"

#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <future>

namespace quindle {

namespace {

QImage decodedApplicationImage()
{
    QFile file(QStringLiteral(":/assets/images/icons/quindle_256.png"));
    return file.open(QIODevice::ReadOnly) ? readPngImage(&file) : QImage();
}

// The decoding prepareBrandLogo() started, until the first logo takes it.
std::future<QImage>& pendingDecoding()
{
    static std::future<QImage> pending;
    return pending;
}

const QPixmap& applicationImage()
{
    static const QPixmap image = [] {
        initAssets();
        std::future<QImage>& pending = pendingDecoding();
        return QPixmap::fromImage(pending.valid() ? pending.get() : decodedApplicationImage());
    }();
    return image;
}

} // namespace

void prepareBrandLogo()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // Registered here, on this thread, before the other one reads from it.
    initAssets();
    pendingDecoding() = startOnQtThread(decodedApplicationImage);
}

LogoGeometry LogoGeometry::of(double size)
{
    // A size of 52 gives about 3.06 for padding and shadow offset, and 10.4 for the blur.
    return {size, size / 17, size / 17, size / 5};
}

BrandLogo::BrandLogo(double size, QWidget* parent)
    : QWidget(parent)
    , _geometry(LogoGeometry::of(size))
{
    setObjectName(QStringLiteral("brandLogo"));
    // Rounded up so that a fractional size is not cut off.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    // The effect draws outside the widget's box, so the shadow does not take layout room.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(colors::withOpacity(Qt::black, 0.15));
    shadow->setOffset(0, _geometry.shadowOffset);
    shadow->setBlurRadius(_geometry.blurRadius);
    setGraphicsEffect(shadow);
}

void BrandLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::white);
    painter.drawEllipse(_geometry.circle());
    QPainterPath clip;
    clip.addEllipse(_geometry.image());
    painter.setClipPath(clip);
    painter.drawPixmap(_geometry.image(), applicationImage(), QRectF(applicationImage().rect()));
}

BrandLogo* logo(double size, QWidget* parent)
{
    return new BrandLogo(size, parent);
}

} // namespace quindle
