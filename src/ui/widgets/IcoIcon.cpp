/*
 * Builds a QIcon from an .ico file by walking its directory and decoding each listed PNG
 * separately. One entry that fails drops the images gathered before it, and iconFromIco then hands
 * the path to Qt's reader, so an icon never mixes the two sources. A file that cannot be opened
 * gives a null icon without that second attempt.
 */
#include "IcoIcon.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

namespace quindle {

namespace {

constexpr qsizetype headerSize = 6;
constexpr qsizetype entrySize = 16;
constexpr QByteArrayView pngSignature("\x89PNG\r\n\x1a\n");

// Does no bounds check; the caller must have checked the length.
quint16 word(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 doubleWord(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// Every size of the file as an image, or nothing when one of them is not a PNG this can read.
QList<QImage> pngImages(const QByteArray& bytes)
{
    if (bytes.size() < headerSize || word(bytes, 0) != 0 || word(bytes, 2) != 1)
        return {};
    const int count = word(bytes, 4);
    // Two sizes need 6 + 2 * 16 = 38 bytes, so the entry reads below stay inside the data.
    if (count == 0 || bytes.size() < headerSize + count * entrySize)
        return {};
    QList<QImage> images;
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = headerSize + i * entrySize;
        const quint32 size = doubleWord(bytes, entry + 8);
        const quint32 offset = doubleWord(bytes, entry + 12);
        // Subtracts because offset + size could wrap in 32 bits; in a 100-byte file, offset 90
        // leaves room for 10.
        if (offset > quint32(bytes.size()) || size > quint32(bytes.size()) - offset)
            return {};
        const QByteArrayView data = QByteArrayView(bytes).sliced(offset, size);
        if (!data.startsWith(pngSignature))
            return {};
        QByteArray copy = data.toByteArray();
        QBuffer buffer(&copy);
        QImage image = readPngImage(&buffer);
        if (image.isNull())
            return {};
        images.append(std::move(image));
    }
    return images;
}

} // namespace

QImage readPngImage(QIODevice* device)
{
    QImageReader reader(device, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QIcon iconFromIco(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QImage> images = pngImages(file.readAll());
    if (images.isEmpty())
        return QIcon(path);
    QIcon icon;
    for (const QImage& image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

} // namespace quindle
