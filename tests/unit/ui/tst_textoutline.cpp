#include "brand/BrandText.h"
#include "brand/OnBlueTheme.h"
#include "theme/Fonts.h"
#include "widgets/TextOutline.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace quindle;

namespace {

const QString tagline = QStringLiteral("Privacy, wherever you go.");
const QColor ink = Qt::white;
const QColor paper = Qt::black;

// How far apart two drawings of one text are: the largest difference of their brightness once both
// are averaged over blocks of 3 x 3 pixels, from 0 to 255. The font's renderer hints the glyphs
// (their horizontal edges snap to whole pixels) and a filled outline is not hinted, so single edge
// pixels differ a lot; averaged, the two stay within about a fifth of the contrast (here 57 at most),
// while a missing piece of a letter (190 for holes where a letter's contours cross), a letter out of
// place or a word on another line stands out.
constexpr int alike = 80;
int blockDifference(const QImage& a, const QImage& b)
{
    constexpr int block = 3;
    int worst = 0;
    for (int y = 0; y + block <= a.height(); y += block) {
        for (int x = 0; x + block <= a.width(); x += block) {
            int sum = 0;
            for (int dy = 0; dy < block; ++dy) {
                for (int dx = 0; dx < block; ++dx)
                    sum += qGray(a.pixel(x + dx, y + dy)) - qGray(b.pixel(x + dx, y + dy));
            }
            worst = std::max(worst, std::abs(sum) / (block * block));
        }
    }
    return worst;
}

// The same path, to a thousandth of a pixel (the file keeps single precision).
bool samePath(const QPainterPath& a, const QPainterPath& b)
{
    if (a.elementCount() != b.elementCount() || a.fillRule() != b.fillRule())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element p = a.elementAt(i);
        const QPainterPath::Element q = b.elementAt(i);
        if (p.type != q.type || std::abs(p.x - q.x) > 1e-3 || std::abs(p.y - q.y) > 1e-3)
            return false;
    }
    return true;
}

QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(paper);
    return image;
}

QImage rendered(QWidget& widget)
{
    QImage image = canvas(widget.size());
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The recordings are made with FreeType on the build machine. Windows' own renderer hints the live
// letters differently (block differences of 101 to 109 under Wine, against 57 at most with FreeType),
// so there only the metrics and the wrapping are compared with the font, and the letters on Linux.
#if defined(Q_OS_WIN)
#define SKIP_LETTERS_UNLESS_RECORDED_HERE() QSKIP("the letters were recorded with another renderer than this system's")
#else
#define SKIP_LETTERS_UNLESS_RECORDED_HERE() static_cast<void>(0)
#endif

} // namespace

class TextOutlineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(registerFonts()); }

    // The texts the first frame shows are recorded, in the very styles it shows them in, and the
    // recording is what the shipped font gives today: its metrics and, filled, its letters.
    void theFirstFramesTextsAreRecordedAsTheFontDrawsThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QFont>("font");
        QTest::newRow("product name") << QStringLiteral("Quindle") << brandDisplayStyle().font;
        QTest::newRow("tagline") << tagline << taglineStyle().font;
    }
    void theFirstFramesTextsAreRecordedAsTheFontDrawsThem()
    {
        QFETCH(QString, text);
        QFETCH(QFont, font);
        const TextOutline* recorded = brandTextOutline(text, font);
        QVERIFY(recorded);
        const TextOutline now = TextOutline::record(text, font);
        // Within a pixel: the system's own renderer (DirectWrite on Windows) may round differently.
        QVERIFY(std::abs(recorded->ascent - now.ascent) < 1);
        QVERIFY(std::abs(recorded->descent - now.descent) < 1);
        QVERIFY(std::abs(recorded->advance - now.advance) < 1);
        SKIP_LETTERS_UNLESS_RECORDED_HERE();
        QVERIFY(std::abs(recorded->ink.right() - now.ink.right()) < 1);

        const QSize size(int(recorded->advance) + 16, int(recorded->ascent + recorded->descent) + 16);
        const QPointF origin(8, 8 + recorded->ascent);
        QImage byFont = canvas(size);
        {
            QPainter painter(&byFont);
            painter.setFont(font);
            painter.setPen(ink);
            painter.drawText(origin, text);
        }
        QImage byOutline = canvas(size);
        {
            QPainter painter(&byOutline);
            recorded->paint(painter, ink, recorded->all(), origin);
        }
        const int difference = blockDifference(byFont, byOutline);
        QVERIFY2(difference <= alike, qPrintable(QString::number(difference)));
    }

    // Another text, size or weight than the recorded ones is not taken for them.
    void onlyTheRecordedTextInTheRecordedFontMatches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QFont>("font");
        QTest::addColumn<bool>("found");
        const QFont name = brandDisplayStyle().font;
        QFont tracked = name;
        tracked.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        QTest::newRow("as recorded") << QStringLiteral("Quindle") << name << true;
        QTest::newRow("other text") << QStringLiteral("Quindle!") << name << false;
        QTest::newRow("other size") << QStringLiteral("Quindle") << brandDisplayStyle(34).font << false;
        QTest::newRow("the tagline as recorded") << tagline << taglineStyle().font << true;
        QFont heavier = taglineStyle().font;
        heavier.setWeight(QFont::DemiBold);
        QTest::newRow("other weight") << tagline << heavier << false;
        QTest::newRow("tagline in the name's weight") << tagline << name << false;
        QTest::newRow("no letter spacing") << QStringLiteral("Quindle") << tracked << false;
        QTest::newRow("default family") << QStringLiteral("Quindle") << [] {
            QFont font;
            font.setPixelSize(42);
            font.setWeight(QFont::DemiBold);
            font.setLetterSpacing(QFont::AbsoluteSpacing, -1);
            return font;
        }() << false;
    }
    void onlyTheRecordedTextInTheRecordedFontMatches()
    {
        QFETCH(QString, text);
        QFETCH(QFont, font);
        QFETCH(bool, found);
        QCOMPARE(brandTextOutline(text, font) != nullptr, found);
    }

    // The tagline wraps where a word-wrapped label in the same font would, and its lines stand where
    // the label's do: the widget's height for each width and its pixels.
    void theTaglineWrapsAsALabelDoes_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("one line, the brand column") << 344;
        QTest::newRow("just wide enough") << 0;
        QTest::newRow("two lines") << 150;
        QTest::newRow("three lines") << 90;
        QTest::newRow("three lines, words wider than the width") << 60;
        QTest::newRow("a word wider than the width") << 40;
    }
    void theTaglineWrapsAsALabelDoes()
    {
        QFETCH(int, width);
        BrandText text(tagline, taglineStyle().withColour(ink));
        QVERIFY(text.isRecorded());
        if (width == 0)
            width = text.sizeHint().width();
        QLabel label(tagline);
        label.setWordWrap(true);
        applyTextStyle(&label, taglineStyle().withColour(ink));
        const int height = label.heightForWidth(width);
        QCOMPARE(text.heightForWidth(width), height);
        SKIP_LETTERS_UNLESS_RECORDED_HERE();
        text.resize(width, height);
        label.resize(width, height);
        QPalette black = label.palette();
        black.setColor(QPalette::Window, paper);
        label.setPalette(black);
        label.setAutoFillBackground(true);
        const int difference = blockDifference(rendered(label), rendered(text));
        QVERIFY2(difference <= alike, qPrintable(QString::number(difference)));
    }

    // A recording survives its file; a damaged or foreign file gives none rather than a wrong one.
    void theFileKeepsTheRecordingAndRefusesDamage_data()
    {
        QTest::addColumn<int>("cut");
        QTest::addColumn<bool>("foreign");
        QTest::addColumn<bool>("readable");
        QTest::newRow("whole") << 0 << false << true;
        QTest::newRow("cut short") << 40 << false << false;
        QTest::newRow("cut in the outlines") << 400 << false << false;
        QTest::newRow("another format") << 0 << true << false;
    }
    void theFileKeepsTheRecordingAndRefusesDamage()
    {
        QFETCH(int, cut);
        QFETCH(bool, foreign);
        QFETCH(bool, readable);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("texts.qout"));
        const TextOutline outline = TextOutline::record(tagline, taglineStyle().font);
        QVERIFY(TextOutline::save(path,
                                  {outline, TextOutline::record(QStringLiteral("Quindle"), brandDisplayStyle().font)}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        if (cut)
            bytes.chop(bytes.size() - cut);
        if (foreign)
            bytes[0] = 'X';
        QVERIFY(file.resize(0) && file.write(bytes) == bytes.size());
        file.close();
        const std::vector<TextOutline> read = TextOutline::load(path);
        QCOMPARE(read.size(), readable ? std::size_t(2) : std::size_t(0));
        if (!readable)
            return;
        QCOMPARE(read.front().text, tagline);
        QVERIFY(read.front().matches(tagline, taglineStyle().font));
        QCOMPARE(read.front().words.size(), 4);
        for (qsizetype i = 0; i < outline.words.size(); ++i)
            QVERIFY(samePath(read.front().words.at(i).path, outline.words.at(i).path));
        QCOMPARE(read.front().words.last().right, outline.advance);
    }
};

QTEST_MAIN(TextOutlineTest)
#include "tst_textoutline.moc"
