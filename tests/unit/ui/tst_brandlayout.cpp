/*
 * Builds the blue brand layout at chosen window sizes and measures where the globe, the brand
 * column and the product name end up. Other checks cover the values and files that the look rests
 * on: logo proportions, icon images, fonts with their licences, and the theme laid over the light
 * one. The fonts are registered once before any check runs, since text widths and family lookups
 * depend on them. Layout checks share a small helper that sizes and shows the layout before its
 * geometry is read.
 */
#include "brand/BlueBrandLayout.h"
#include "brand/BrandGlobe.h"
#include "brand/BrandLogo.h"
#include "brand/BrandName.h"
#include "brand/OnBlueTheme.h"
#include "theme/Colors.h"
#include "theme/Fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace quindle;

namespace {

// A sign-in body of the usual kind: a message and two buttons.
QWidget* sampleBody()
{
    auto* body = new QWidget;
    // Installing the column on the body first makes the label and buttons children of the body as
    // they are added, so they need no parent of their own.
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(QStringLiteral("Sign in to continue.")));
    column->addWidget(new QPushButton(QStringLiteral("Continue")));
    column->addWidget(new QPushButton(QStringLiteral("Use an e-mail code")));
    return body;
}

struct ShownLayout {
    ShownLayout(int width, int height)
        : layout(sampleBody())
    {
        // Qt holds resize() to a widget's minimum size. With the minimum at zero, a row as narrow
        // as 130 px gets the width it asks for.
        layout.setMinimumSize(0, 0);
        layout.resize(width, height);
        layout.show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&layout);
    }
    BlueBrandLayout layout;
};

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row. A failed check leaves the current row and the next row still runs.
class BrandLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before the other slots and runs none of them if it fails, so no
    // measurement is taken with substitute fonts.
    void initTestCase() { QVERIFY(registerFonts()); }

    void arrangement_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("twoColumns");
        // 719 and 720 sit on either side of the switch, so a boundary that is off by one fails a
        // row.
        QTest::newRow("719: one column") << 719 << 700 << false;
        QTest::newRow("720: two columns") << 720 << 700 << true;
        QTest::newRow("the window's minimum") << 900 << 700 << true;
        QTest::newRow("large") << 1600 << 1000 << true;
        QTest::newRow("narrow") << 420 << 760 << false;
    }
    void arrangement()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, twoColumns);
        ShownLayout shown(width, height);
        const QRect globe = shown.layout.globe()->geometry();
        const QRect column = shown.layout.brandColumn()->geometry();
        QCOMPARE(shown.layout.isTwoColumns(), twoColumns);
        QCOMPARE(globe.width(), globe.height());
        QVERIFY(QRect(0, 0, width, height).contains(column));
        if (twoColumns) {
            // Integer division rounds down: width 720 gives a split at 400, and 1600 gives 888.
            const int split = width * 5 / 9;
            // At 720 the globe has to start at 40 or later and its right() may be 360 at most.
            // QRect::right() is the last pixel inside, one less than left plus width.
            QVERIFY(globe.width() <= 420 && globe.right() < split - 39 && globe.left() >= 40);
            // QRectF keeps the half pixel of an odd width, which QRect::center() would round away.
            // One pixel of tolerance covers whole-pixel placement.
            QVERIFY(qAbs(QRectF(globe).center().x() - split / 2.0) <= 1);
            QCOMPARE(column.left(), split + 8);
            QVERIFY(column.width() <= 380 && column.right() < width - 48);
            QVERIFY(qAbs(QRectF(column).center().y() - height / 2.0) <= 1);
        } else {
            QVERIFY(globe.width() <= 360 && globe.width() > 0);
            QCOMPARE(column.left(), 24);
            QCOMPARE(column.width(), width - 48);
            // bottom() is the last row inside the rectangle, hence the extra 1: at height 760 a 12
            // px margin puts it at 747.
            QCOMPARE(column.bottom(), height - 12 - 1);
            // Strictly less, with an inclusive bottom(), means at least 24 free rows between globe
            // and column.
            QVERIFY(globe.bottom() + 24 < column.top());
            QVERIFY(qAbs(QRectF(globe).center().x() - width / 2.0) <= 1);
        }
        QVERIFY(shown.layout.body()->isVisible());
    }

    // A new brand layout's globe goes on turning from where the last one had got to, whether that one
    // is still up (the splash while the login screen is built) or gone.
    void theGlobesTurnCarriesOver()
    {
        auto first = std::make_unique<BlueBrandLayout>(nullptr);
        first->globe()->setDriftPhase(0.37);
        BlueBrandLayout second(nullptr);
        // The tolerance is a share of a full turn: 0.005 is 1.8 degrees.
        QVERIFY(std::abs(second.globe()->driftPhase() - 0.37) < 0.005);
        first.reset();
        // Whole turns drop out of the phase, so 1.62 reads back as 0.62. The third layout must
        // then pick up this value and not the 0.37 set on the destroyed first one.
        second.globe()->setDriftPhase(1.62);
        QVERIFY(std::abs(second.globe()->driftPhase() - 0.62) < 0.005);
        auto third = std::make_unique<BlueBrandLayout>(nullptr);
        QVERIFY(std::abs(third->globe()->driftPhase() - 0.62) < 0.005);
    }

    void productNameShrinksAndNeverWraps_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shrunk");
        QTest::newRow("wide") << 900 << false;
        QTest::newRow("roomy single column") << 600 << false;
        QTest::newRow("narrow") << 180 << true;
        QTest::newRow("very narrow") << 130 << true;
    }
    void productNameShrinksAndNeverWraps()
    {
        QFETCH(int, width);
        QFETCH(bool, shrunk);
        ShownLayout shown(width, 700);
        const BrandName* name = shown.layout.productName();
        QCOMPARE(name->text(), QStringLiteral("Quindle"));
        QCOMPARE(name->height(), name->sizeHint().height());
        QCOMPARE(name->scale() < 1, shrunk);
        QVERIFY(name->scale() > 0);
        // The unscaled text width times the scale has to fit the widget, with half a pixel allowed
        // for rounding.
        QVERIFY(name->naturalSize().width() * name->scale() <= name->width() + 0.5);
        QVERIFY(name->geometry().right() <= shown.layout.brandColumn()->width());
    }

    void productNameUsesTheBrandFont()
    {
        // QFontInfo describes the font Qt really matched, not the one requested, so a silent
        // substitution shows up here.
        const QFontInfo info(brandDisplayStyle().font);
        QCOMPARE(info.family(), shippedFamily(instrumentSansFamily(), QFont::DemiBold));
        QCOMPARE(info.weight(), int(QFont::DemiBold));
    }

    void logoGeometry_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("padding");
        QTest::addColumn<double>("blur");
        // Padding is a seventeenth of the size and blur a fifth: 52 / 17 = 3.0588 and 52 / 5 =
        // 10.4. The shadow offset equals the padding.
        QTest::newRow("default 52") << 52.0 << 3.0588 << 10.4;
        QTest::newRow("104") << 104.0 << 6.1176 << 20.8;
        QTest::newRow("17") << 17.0 << 1.0 << 3.4;
    }
    void logoGeometry()
    {
        QFETCH(double, size);
        QFETCH(double, padding);
        QFETCH(double, blur);
        const LogoGeometry g = LogoGeometry::of(size);
        QVERIFY(qAbs(g.padding - padding) < 1e-4);
        QVERIFY(qAbs(g.shadowOffset - padding) < 1e-4);
        QVERIFY(qAbs(g.blurRadius - blur) < 1e-9);
        QCOMPARE(g.image().width(), size - 2 * g.padding);
        QCOMPARE(g.image().center(), g.circle().center());
    }

    void logoDefaultsTo52()
    {
        std::unique_ptr<BrandLogo> widget(logo());
        QCOMPARE(widget->size(), QSize(52, 52));
        QCOMPARE(widget->geometryOfLogo().size, 52.0);
    }

    // The icon files are compiled in and every image in them can be read.
    void iconAssets_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("images");
        QTest::addColumn<int>("largest");
        QTest::newRow("logo") << QStringLiteral(":/assets/images/icons/quindle_256.png") << 1 << 256;
        QTest::newRow("application") << QStringLiteral(":/assets/images/icons/app_icon.ico") << 9 << 256;
        QTest::newRow("connected") << QStringLiteral(":/assets/images/icons/app_icon_connected.ico") << 9 << 256;
        QTest::newRow("overlay") << QStringLiteral(":/assets/images/icons/connected_overlay.ico") << 4 << 32;
    }
    void iconAssets()
    {
        QFETCH(QString, path);
        QFETCH(int, images);
        QFETCH(int, largest);
        initAssets();
        QImageReader reader(path);
        // A reported count of 0 is taken as one image, so a format without multi-image support
        // still matches its row.
        QCOMPARE(qMax(1, reader.imageCount()), images);
        int widest = 0;
        for (int i = 0; i < images; ++i) {
            // The first image is read without a jump, because a single-image format need not
            // support jumping.
            QVERIFY(i == 0 || reader.jumpToImage(i));
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            QCOMPARE(image.width(), image.height());
            widest = qMax(widest, image.width());
        }
        // The maximum is taken over all images, so their order in the file does not matter.
        QCOMPARE(widest, largest);
    }

    void fontsAreRegisteredWithTheirLicences()
    {
        const QStringList families = QFontDatabase::families();
        QVERIFY(families.contains(instrumentSansFamily()));
        QVERIFY(families.contains(outfitFamily()));
        const auto licences = fontLicences();
        // Both the number and the order of the licences are fixed here; adding a font means
        // updating these lines.
        QCOMPARE(licences.size(), size_t(2));
        QCOMPARE(licences[0].package, QStringLiteral("Outfit"));
        QCOMPARE(licences[1].package, QStringLiteral("InstrumentSans"));
        QVERIFY(licences[0].text().contains(QStringLiteral("Outfit Project Authors")));
        QVERIFY(licences[1].text().contains(QStringLiteral("Instrument Sans Project Authors")));
        QVERIFY(licences[1].text().contains(QStringLiteral("SIL OPEN FONT LICENSE Version 1.1")));
    }

    void onBlueThemeOverridesItsBase()
    {
        const Theme base = AppTheme::lightTheme();
        const Theme blue = onBlueTheme(base);
        // The base sheet has to come first: between equally specific rules in a Qt style sheet the
        // later one wins, so the additions can override it.
        QVERIFY(blue.styleSheet.startsWith(base.styleSheet));
        QVERIFY(blue.styleSheet.size() > base.styleSheet.size());
        QVERIFY(base.filledButtonShadow && !blue.filledButtonShadow);
        QVERIFY(blue.fullWidthButtons);
        QCOMPARE(blue.palette.color(QPalette::Window), colors::brandBlue);
        QCOMPARE(blue.palette.color(QPalette::PlaceholderText), colors::hintOnWhite);
        const TextStyle body = bodyOnBlue();
        QCOMPARE(body.font.pixelSize(), 16);
        QCOMPARE(body.colour, colors::withOpacity(colors::white, 0.9));
        // The platform's default font: no family is set.
        QVERIFY(!(body.font.resolveMask() & (QFont::FamilyResolved | QFont::FamiliesResolved)));
    }

    void filledButtonOnBlueIsWhiteAndFullWidth()
    {
        QWidget screen;
        AppTheme::apply(&screen, onBlueTheme(AppTheme::lightTheme()));
        auto* column = new QVBoxLayout(&screen);
        auto* button = new QPushButton(QStringLiteral("Continue"), &screen);
        AppTheme::setButtonRole(button, ButtonRole::filled, onBlueTheme(AppTheme::lightTheme()));
        column->addWidget(button);
        screen.resize(400, 200);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCOMPARE(button->width(), 400 - column->contentsMargins().left() - column->contentsMargins().right());
        QVERIFY(button->height() >= 54);
        QVERIFY(!button->graphicsEffect());
        const QImage picture = button->grab().toImage();
        // The sample is taken at mid-width near the top edge, clear of the corners and above the
        // centred label, so it shows the fill colour.
        QCOMPARE(picture.pixelColor(picture.width() / 2, 4), colors::white);
    }
};

// The test class is declared in a .cpp file, so the moc output included below has to follow its
// definition.
QTEST_MAIN(BrandLayoutTest)
#include "tst_brandlayout.moc"
