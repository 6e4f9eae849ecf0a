// Renders the SVG sources of this folder into the application's icon files:
//   render_icons <source folder> <icons folder>
// Each .ico holds PNG-compressed images, which every Windows version since Vista reads.
#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

// Draws the SVG anew at each size instead of scaling one bitmap down, so a 16-pixel icon comes
// from the vector shapes. The drawing is stretched to fill the whole square.
QImage render(QSvgRenderer& svg, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // The pixels of a new QImage are uninitialised; without this fill, whatever the drawing leaves
    // uncovered would show garbage instead of transparency.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    return image;
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes a 6-byte header, one 16-byte entry per size, then the PNG data in the same order. The
// images are all encoded before the file is opened, because each entry states its image's length
// and position.
bool writeIco(const QString& path, QSvgRenderer& svg, const QList<int>& sizes)
{
    QList<QByteArray> images;
    for (int size : sizes)
        images.append(png(render(svg, size)));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(images.size());
    // The first image follows the header and all entries: with four sizes it starts at 6 + 16 * 4
    // = 70, and each later one starts where the previous one ends.
    quint32 offset = 6 + 16 * images.size();
    for (int i = 0; i < images.size(); ++i) {
        const int size = sizes[i];
        // Width and height have one byte each, so 256 does not fit and the format writes it as 0.
        out << quint8(size >= 256 ? 0 : size) << quint8(size >= 256 ? 0 : size) << quint8(0) << quint8(0) << quint16(1)
            << quint16(32) << quint32(images[i].size()) << offset;
        offset += images[i].size();
    }
    // writeRawData puts out the bare bytes. Streaming the QByteArray with << would add a length in
    // front of each image and put every offset out.
    for (const QByteArray& image : images)
        out.writeRawData(image.constData(), int(image.size()));
    return out.status() == QDataStream::Ok;
}

} // namespace

int main(int argc, char* argv[])
{
    // The application object takes the options Qt itself knows, such as -platform, out of argc, so
    // the check below counts only this program's own arguments.
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_icons <source folder> <icons folder>\n");
        return 2;
    }
    const QDir source(QString::fromLocal8Bit(argv[1]));
    const QDir target(QString::fromLocal8Bit(argv[2]));
    QSvgRenderer mark(source.filePath(QStringLiteral("quindle.svg")));
    QSvgRenderer connected(source.filePath(QStringLiteral("quindle_connected.svg")));
    QSvgRenderer overlay(source.filePath(QStringLiteral("connected_overlay.svg")));
    if (!mark.isValid() || !connected.isValid() || !overlay.isValid()) {
        std::fprintf(stderr, "an SVG source could not be read\n");
        return 1;
    }
    const QList<int> appSizes{16, 20, 24, 32, 40, 48, 64, 128, 256};
    // The chain stops at the first file that fails; files written before it stay in the target
    // folder.
    const bool ok = render(mark, 256).save(target.filePath(QStringLiteral("quindle_256.png"))) &&
                    writeIco(target.filePath(QStringLiteral("app_icon.ico")), mark, appSizes) &&
                    writeIco(target.filePath(QStringLiteral("app_icon_connected.ico")), connected, appSizes) &&
                    writeIco(target.filePath(QStringLiteral("connected_overlay.ico")), overlay, {16, 20, 24, 32});
    if (!ok)
        std::fprintf(stderr, "writing the icons failed\n");
    return ok ? 0 : 1;
}
