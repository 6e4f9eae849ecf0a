/*
 * Stores a recorded picture with its view box in a file, and replays it scaled into a target
 * rectangle. save() writes the header, the box and the picture in the order load() reads them; a
 * picture counts as valid once it has a non-empty box.
 */
#include "VectorArt.h"

#include <QDataStream>
#include <QFile>
#include <QPainter>

namespace quindle {

namespace {
constexpr quint32 magic = 0x51564131; // "QVA1"
// Fixed, so that a picture recorded by the build's host tool reads the same in every client.
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_4;
} // namespace

VectorArt VectorArt::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QDataStream in(&file);
    in.setVersion(streamVersion);
    quint32 header = 0;
    VectorArt art;
    QSizeF viewBox;
    in >> header;
    if (header != magic)
        return {};
    in >> viewBox >> art._picture;
    if (in.status() != QDataStream::Ok || viewBox.isEmpty())
        return {};
    art._viewBox = viewBox;
    return art;
}

bool VectorArt::save(const QString& path, const QPicture& picture, QSizeF viewBox)
{
    QFile file(path);
    // The box is tested before the file is opened, so an empty one leaves an existing file
    // untouched.
    if (viewBox.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    out.setVersion(streamVersion);
    out << magic << viewBox << picture;
    return out.status() == QDataStream::Ok && file.flush();
}

void VectorArt::render(QPainter& painter, const QRectF& target) const
{
    if (!isValid() || target.isEmpty())
        return;
    painter.save();
    painter.translate(target.topLeft());
    // Validity was checked above, so neither division is by zero. A 20 by 10 box on a 40 by 40
    // target scales by 2 and 4.
    painter.scale(target.width() / _viewBox.width(), target.height() / _viewBox.height());
    // QPicture::play() replays onto the painter's current state.
    _picture.play(&painter);
    painter.restore();
}

} // namespace quindle
