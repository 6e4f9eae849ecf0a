#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

class QIODevice;

namespace quindle {

// A PNG image read as the PNG it is. Left to guess, or even told the format, Qt's reader first loads
// every installed image-format plug-in to ask each whether it reads the data.
QImage readPngImage(QIODevice* device);

// The icon of a Windows icon file (.ico) at every size it holds. Its PNG-coded sizes are read as
// above: Qt's own reader of such files asks for each of them, which loads every plug-in (and the SVG
// module with them) into the process. A file with a size in the older bitmap coding, or one this
// reading does not follow, goes to Qt's reader whole.
QIcon iconFromIco(const QString& path);

} // namespace quindle
