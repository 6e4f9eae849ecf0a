/*
 * Checks that each recorded picture draws like the SVG it came from, that it lands in the box it
 * is given, and that files which are no pictures load as invalid. The comparison is data-driven:
 * its _data() method lists the SVG folders on disk and adds a row per file and size, and the test
 * body renders the SVG and the compiled-in picture of the same relative path into two equal images
 * for compare(). initAssets() runs once, ahead of the rows.
 */
#include "theme/Fonts.h"
#include "widgets/VectorArt.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace quindle;

namespace {

// How far two renderings of the same art may differ: antialiasing of the same edges computed from
// doubles that went through a file.
constexpr int largestChannelStep = 8;
// Averaged over the whole image, transparent pixels included: at 64 x 48 a mean of 0.25 allows a
// sum of 768, such as 96 edge pixels off by 8. A tint that is wrong by 1 on every pixel stays
// under the other limit but fails here.
constexpr double largestMeanStep = 0.25;

QImage blank(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without the fill, pixels no painter touched would
    // differ at random.
    image.fill(Qt::transparent);
    return image;
}

struct Difference {
    int largest = 0;
    double mean = 0;
};

// Walks the size of `a` and reads `b` at the same places, so both must have one size, and it must
// not be empty because the mean divides by the pixel count.
Difference compare(const QImage& a, const QImage& b)
{
    Difference difference;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // A pixel counts by its worst channel, not by a sum: (10, 20, 30, 255) against (12,
            // 20, 25, 255) is a step of 5.
            const int step = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            difference.largest = std::max(difference.largest, step);
            sum += step;
        }
    }
    difference.mean = sum / (a.width() * a.height());
    return difference;
}

} // namespace

// The flags and icons are drawn from pictures recorded at build time from their SVG files; a
// picture that lost a gradient, a clip or a transform would show a wrong flag everywhere.
class VectorArtTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initAssets(); }

    void picturesDrawAsTheirSvg_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QSize>("size");
        const QDir assets(QStringLiteral(QUINDLE_ASSETS_DIR));
        struct Folder {
            const char* path;
            QSize size;
        };
        // The flags at the size of the location list's rows on a 2x screen, and stretched; the icons
        // at their common size.
        for (const Folder& folder :
             {Folder{"flags/4x3", QSize(64, 48)}, Folder{"flags/4x3", QSize(30, 30)},
              Folder{"icons/material", QSize(24, 24)}, Folder{"icons/material/filled", QSize(24, 24)}}) {
            // The rows come from the SVGs on disk, so one without a compiled-in picture gets a row
            // that fails instead of going unnoticed.
            const QStringList files =
                QDir(assets.filePath(QLatin1String(folder.path))).entryList({QStringLiteral("*.svg")});
            QVERIFY(!files.isEmpty());
            for (const QString& file : files) {
                const QString relative = QLatin1String(folder.path) + u'/' + file;
                // The size is part of the name because the flags are listed twice.
                QTest::addRow("%s@%dx%d", qPrintable(relative), folder.size.width(), folder.size.height())
                    << relative << folder.size;
            }
        }
    }
    void picturesDrawAsTheirSvg()
    {
        QFETCH(QString, relative);
        QFETCH(QSize, size);
        QSvgRenderer svg(QDir(QStringLiteral(QUINDLE_ASSETS_DIR)).filePath(relative));
        // "icons/material/check.svg" becomes ":/assets/icons/material/check.qpic"; replace() edits
        // in place, hence the copy.
        const VectorArt art = VectorArt::load(QStringLiteral(":/assets/") +
                                              QString(relative).replace(QLatin1String(".svg"), QLatin1String(".qpic")));
        QVERIFY2(art.isValid(), "no picture compiled in for this SVG");
        QCOMPARE(art.viewBox(), svg.viewBoxF().size());

        QImage expected = blank(size);
        QImage drawn = blank(size);
        {
            // The block ends the painter before compare() reads the image.
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            svg.render(&painter, QRectF(QPointF(), size));
        }
        {
            QPainter painter(&drawn);
            painter.setRenderHint(QPainter::Antialiasing);
            art.render(painter, QRectF(QPointF(), size));
        }
        const Difference difference = compare(expected, drawn);
        QVERIFY2(difference.largest <= largestChannelStep && difference.mean <= largestMeanStep,
                 qPrintable(QStringLiteral("largest step %1, mean %2").arg(difference.largest).arg(difference.mean)));
    }

    // The picture lands in the target box wherever that is, not at the painter's origin.
    void rendersIntoTheTargetBox()
    {
        const VectorArt art = VectorArt::load(QStringLiteral(":/assets/icons/material/check.qpic"));
        QVERIFY(art.isValid());
        QImage image = blank(QSize(48, 24));
        {
            QPainter painter(&image);
            art.render(painter, QRectF(24, 0, 24, 24));
        }
        bool left = false;
        bool right = false;
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 48; ++x) {
                if (qAlpha(image.pixel(x, y)) > 0)
                    (x < 24 ? left : right) = true;
            }
        }
        QVERIFY(!left);
        // Without this, a picture that drew nothing at all would pass the check on the left half.
        QVERIFY(right);
    }

    void foreignFilesAreInvalid_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("an SVG") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 3\"/>");
        QTest::newRow("magic without a picture") << QByteArray::fromHex("51564131");
    }
    void foreignFilesAreInvalid()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("art.qpic")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the bytes, which load() then reads through the path.
        file.close();
        QVERIFY(!VectorArt::load(file.fileName()).isValid());
        QVERIFY(!VectorArt::load(folder.filePath(QStringLiteral("missing.qpic"))).isValid());
    }
};

QTEST_MAIN(VectorArtTest)
#include "tst_vectorart.moc"
