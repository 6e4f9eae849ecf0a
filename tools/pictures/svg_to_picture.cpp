// Converts SVG files into QPicture files, which Qt Gui replays without an SVG module:
//   svg_to_picture <source folder> <output folder> <file.svg relative to the source folder>...
// Each picture is recorded in the SVG's own coordinates (its view box) and carries the view box, so a
// reader scales it to any size it draws at (quindle::VectorArt reads them).
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPicture>
#include <QSvgRenderer>

#include "widgets/VectorArt.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // The few SVG features QtSvg cannot draw (some flags' radial gradients) it reports for each file;
    // the pictures show what QtSvg itself would show at run time, so the reports are only noise here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtWarningMsg && type != QtInfoMsg && type != QtDebugMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: svg_to_picture <source folder> <output folder> <file.svg>...\n");
        return 2;
    }
    const QDir source(arguments.at(1));
    const QDir output(arguments.at(2));
    for (const QString& relative : arguments.mid(3)) {
        QSvgRenderer svg(source.filePath(relative));
        if (!svg.isValid()) {
            std::fprintf(stderr, "svg_to_picture: cannot read %s\n", qPrintable(source.filePath(relative)));
            return 1;
        }
        const QRectF box = svg.viewBoxF().isEmpty() ? QRectF(QPointF(), svg.defaultSize()) : svg.viewBoxF();
        QPicture picture;
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            svg.render(&painter, QRectF(QPointF(), box.size()));
        }
        const QString target =
            output.filePath(QString(relative).replace(QLatin1String(".svg"), QLatin1String(".qpic")));
        if (!QDir().mkpath(QFileInfo(target).path()) || !quindle::VectorArt::save(target, picture, box.size())) {
            std::fprintf(stderr, "svg_to_picture: cannot write %s\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
