#include "brand/BrandGlobe.h"
#include "theme/Motion.h"

#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<quindle::GeoPoint>)
Q_DECLARE_METATYPE(quindle::BrandGlobeConfig)

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Events reach a filter before the widget itself. Qt drops a destroyed filter from the
    // widget's list, so the counter may go before the widget does.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // False passes the event on. With true the widget would never paint and the counter would
        // change what it measures.
        return false;
    }
};

// A short turn and a fast drift, so that the tests see the animations run their course.
GlobeTimings quick()
{
    return GlobeTimings{.turn = 60ms, .driftPeriod = 2000ms, .turnFrame = 5ms};
}

// A globe that is already on screen when the constructor returns. The result of the wait is not
// checked, so a platform that never reports exposure delays a test but does not fail it here.
struct ShownGlobe {
    explicit ShownGlobe(BrandGlobeConfig config, GlobeTimings timings = quick())
        : globe(config, nullptr, timings)
    {
        globe.resize(300, 300);
        globe.show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&globe);
    }
    BrandGlobe globe;
};

QImage painted(BrandGlobe& globe)
{
    QImage image(globe.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x00, 0x9F, 0xE3));
    globe.render(&image);
    return image;
}

// The largest difference of one colour channel between two pictures of the same size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

} // namespace

class BrandGlobeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void project_data()
    {
        QTest::addColumn<double>("centreLatitude");
        QTest::addColumn<double>("centreLongitude");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("depth");
        QTest::newRow("the centre itself") << 30.0 << 10.0 << 30.0 << 10.0 << 0.0 << 0.0 << 1.0;
        QTest::newRow("90° east is on the right rim") << 0.0 << 0.0 << 0.0 << 90.0 << 100.0 << 0.0 << 0.0;
        QTest::newRow("the north pole is up") << 0.0 << 0.0 << 90.0 << 0.0 << 0.0 << -100.0 << 0.0;
        QTest::newRow("the far side") << 0.0 << 0.0 << 0.0 << 180.0 << 0.0 << 0.0 << -1.0;
        QTest::newRow("seen from 45° north the equator is low")
            << 45.0 << 0.0 << 0.0 << 0.0 << 0.0 << 70.7107 << 0.707107;
        QTest::newRow("60 north, 30 east") << 0.0 << 0.0 << 60.0 << 30.0 << 25.0 << -86.6025 << 0.433013;
        QTest::newRow("relative longitude") << 0.0 << 100.0 << 0.0 << 130.0 << 50.0 << 0.0 << 0.866025;
    }
    void project()
    {
        QFETCH(double, centreLatitude);
        QFETCH(double, centreLongitude);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, depth);
        // On a radius of 100 the expected values follow from plain trigonometry, with y growing
        // downwards. For 60 north, 30 east seen from 0, 0: x = 100·cos 60·sin 30 = 25, y =
        // -100·sin 60 = -86.6025, depth = cos 60·cos 30 = 0.433013. Depth is 1 at the centre, 0 on
        // the rim and negative on the far side.
        const auto p = BrandGlobe::_project({centreLatitude, centreLongitude}, latitude, longitude, 100);
        QVERIFY2(std::abs(p.x - x) < 1e-3, qPrintable(QString::number(p.x)));
        QVERIFY2(std::abs(p.y - y) < 1e-3, qPrintable(QString::number(p.y)));
        QVERIFY2(std::abs(p.depth - depth) < 1e-5, qPrintable(QString::number(p.depth)));
    }

    void view_data()
    {
        QTest::addColumn<std::optional<GeoPoint>>("place");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::newRow("no place") << std::optional<GeoPoint>() << 30.0 << 10.0;
        QTest::newRow("marker above the middle") << std::optional(GeoPoint{48.86, 2.35}) << 36.86 << 2.35;
        QTest::newRow("latitude 80 clamps to 60") << std::optional(GeoPoint{80, -20}) << 60.0 << -20.0;
        QTest::newRow("far south clamps to -60") << std::optional(GeoPoint{-55, 170}) << -60.0 << 170.0;
    }
    void view()
    {
        QFETCH(std::optional<GeoPoint>, place);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        // The view centre lies 12° south of the place, then is held within 60° either side of the
        // equator. So 48.86 gives 36.86, 80 gives 68 and is cut to 60, and -55 gives -67 and is
        // cut to -60. The longitude passes through unchanged.
        const GeoPoint v = BrandGlobe::_view(place);
        // qFuzzyCompare works relative to the size of its operands and is of no use against zero,
        // so a new row that expects 0 needs another comparison here.
        QVERIFY(qFuzzyCompare(v.latitude, latitude));
        QVERIFY(qFuzzyCompare(v.longitude, longitude));
    }

    void centreAt_data()
    {
        QTest::addColumn<double>("fromLongitude");
        QTest::addColumn<double>("toLongitude");
        QTest::addColumn<double>("turn");
        QTest::addColumn<double>("drift");
        QTest::addColumn<double>("longitude");
        QTest::newRow("start") << 170.0 << -170.0 << 0.0 << 0.0 << 170.0;
        QTest::newRow("eastwards across the date line, half way") << 170.0 << -170.0 << 0.5 << 0.0 << 180.0;
        QTest::newRow("eastwards across the date line, end") << 170.0 << -170.0 << 1.0 << 0.0 << 190.0;
        QTest::newRow("westwards across the date line") << -170.0 << 170.0 << 1.0 << 0.0 << -190.0;
        QTest::newRow("eased: a quarter of the time, a sixteenth of the way") << 0.0 << 80.0 << 0.25 << 0.0 << 5.0;
        QTest::newRow("drift adds its share of a full turn") << 10.0 << 10.0 << 1.0 << 0.25 << 100.0;
    }
    void centreAt()
    {
        QFETCH(double, fromLongitude);
        QFETCH(double, toLongitude);
        QFETCH(double, turn);
        QFETCH(double, drift);
        QFETCH(double, longitude);
        // The result is not wrapped into -180 to 180: from 170 to -170 the short way is 20° east
        // and ends at 190. Wrapping would make the longitude jump in the middle of a turn. The
        // easing gives 4·0.25³ = 0.0625 at a quarter of the time, and 80·0.0625 = 5. A drift of
        // 0.25 adds 0.25·360 = 90°.
        const GeoPoint c = BrandGlobe::_centreAt({0, fromLongitude}, {20, toLongitude}, turn, drift);
        QVERIFY2(std::abs(c.longitude - longitude) < 1e-9, qPrintable(QString::number(c.longitude)));
    }

    // A globe's first frame is drawn on another thread as soon as its size is known; what the first
    // paint then shows is what painting there and then would have shown, also when the globe was
    // given another look in between.
    void theFirstFrameDrawnAheadIsTheFrameOfThePaint_data()
    {
        QTest::addColumn<BrandGlobeConfig>("config");
        QTest::addColumn<bool>("placedBeforeThePaint");
        // Not drifting: a drift of a hundredth of a pixel moves some dots to their next half-pixel place.
        QTest::newRow("on blue") << BrandGlobeConfig{.ink = GlobeInk::whiteOnBlue} << false;
        QTest::newRow("on white, still") << BrandGlobeConfig{.ink = GlobeInk::blueOnWhite} << false;
        QTest::newRow("with a place") << BrandGlobeConfig{.place = GeoPoint{48, 2}, .connected = true} << false;
        QTest::newRow("given a place before the paint") << BrandGlobeConfig{.ink = GlobeInk::blueOnWhite} << true;
    }
    void theFirstFrameDrawnAheadIsTheFrameOfThePaint()
    {
        QFETCH(BrandGlobeConfig, config);
        QFETCH(bool, placedBeforeThePaint);
        // Shown, the globe has its size at once and paints only when the event loop next runs.
        BrandGlobe ahead(config);
        ahead.resize(300, 300);
        ahead.show();
        // Painted once at another size: this one's next frame is painted there and then.
        BrandGlobe then(config);
        then.resize(200, 200);
        then.show();
        painted(then);
        then.resize(300, 300);
        if (placedBeforeThePaint) {
            BrandGlobeConfig placed = config;
            // In sight of the view the turn starts from.
            placed.place = GeoPoint{40, 15};
            ahead.setConfiguration(placed);
            then.setConfiguration(placed);
        }
        // Antialiased dots stamped on a transparent picture and then onto the background differ from
        // dots stamped onto the background by a level of rounding; a dot out of place differs by far more.
        QVERIFY(largestDifference(painted(ahead), painted(then)) <= 4);
    }

    void noTimerWhileHidden()
    {
        BrandGlobe globe({.ink = GlobeInk::whiteOnBlue, .idleDrift = true}, nullptr, quick());
        globe.resize(300, 300);
        QVERIFY(!globe.isTicking());
        globe.show();
        QVERIFY(globe.isDrifting() && globe.isTicking());
        globe.hide();
        QVERIFY(!globe.isDrifting() && !globe.isTicking());
        // At one turn in 2000 ms a drift left running would move the globe by about 5.4° in the 30
        // ms below, far more than the comparison could miss.
        const GeoPoint frozen = globe._current();
        // A few ticks: a hidden globe does not move.
        QTest::qWait(30);
        QCOMPARE(globe._current(), frozen);
        // A place change while hidden prepares the turn but runs nothing until shown again.
        globe.setConfiguration({.place = GeoPoint{10, 20}, .ink = GlobeInk::whiteOnBlue, .idleDrift = true});
        QVERIFY(!globe.isTicking() && !globe.isTurning());
        globe.show();
        QVERIFY(globe.isTurning() && globe.isTicking());
    }

    void driftRepaintsAboutEveryPixel()
    {
        // The brand layout's largest globe: 420 px, at the real speed of one turn in 120 s.
        BrandGlobe globe({.ink = GlobeInk::whiteOnBlue, .idleDrift = true});
        globe.resize(420, 420);
        globe.show();
        QVERIFY(globe.isTicking());
        // At most ten frames a second, never a 60 Hz loop.
        QVERIFY2(globe.tickInterval() >= 100ms, qPrintable(QString::number(globe.tickInterval().count())));
        // With a radius of at most 210 px the middle of the equator moves up to 2π·210/120, about
        // 11 px a second. A tick of 100 to 200 ms is therefore a step of roughly one to two
        // pixels, and a slower one would look jerky.
        QVERIFY(globe.tickInterval() <= 200ms);
    }

    void nothingRepaintsWhileNothingMoves()
    {
        ShownGlobe shown({.ink = GlobeInk::blueOnWhite});
        PaintCounter paints(&shown.globe);
        QVERIFY(!shown.globe.isTicking());
        QTest::qWait(30); // a frame still pending from the show, before counting starts
        paints.count = 0;
        // Several frames of a ticking globe: a still one paints none.
        QTest::qWait(50);
        QCOMPARE(paints.count, 0);
        shown.globe.setConfiguration({.ink = GlobeInk::blueOnWhite});
        // The same look again: no repaint may be asked for.
        QTest::qWait(20);
        QCOMPARE(paints.count, 0);
        shown.globe.setConfiguration({.connected = true, .ink = GlobeInk::blueOnWhite});
        QTRY_COMPARE(paints.count, 1);
    }

    void placeChangeTurnsThenRests()
    {
        ShownGlobe shown({.place = GeoPoint{12, 170}});
        shown.globe.setConfiguration({.place = GeoPoint{12, -170}});
        QVERIFY(shown.globe.isTurning() && shown.globe.isTicking());
        // The turn starts from the view of the old place: longitude 170 as given, latitude 12 less
        // the 12° offset, so 0.
        QCOMPARE(shown.globe.turnStart(), (GeoPoint{0, 170}));
        QTRY_VERIFY(!shown.globe.isTurning());
        QVERIFY(!shown.globe.isTicking());
        // It went 20° east across the date line rather than 340° west.
        QCOMPARE(shown.globe._current(), (GeoPoint{0, 190}));
    }

    void reducedMotionJumpsAndDoesNotDrift()
    {
        // Has to exist before the globe, which is shown with the idle drift switched on and would
        // otherwise start moving at once.
        MotionOverride reduced(true);
        ShownGlobe shown({.ink = GlobeInk::whiteOnBlue, .idleDrift = true});
        QVERIFY(!shown.globe.isDrifting() && !shown.globe.isTicking());
        shown.globe.setConfiguration({.place = GeoPoint{80, 5}, .ink = GlobeInk::whiteOnBlue, .idleDrift = true});
        QVERIFY(!shown.globe.isTurning() && !shown.globe.isTicking());
        // Read without waiting, since the jump is complete when setConfiguration returns. Latitude
        // 80 less 12 is 68, held at 60.
        QCOMPARE(shown.globe._current(), (GeoPoint{60, 5}));
    }

    void driftStopsWithAPlaceAndResumesWithout()
    {
        ShownGlobe shown({.idleDrift = true});
        QVERIFY(shown.globe.isDrifting());
        shown.globe.setConfiguration({.place = GeoPoint{0, 0}, .idleDrift = true});
        QVERIFY(!shown.globe.isDrifting());
        // The timer stops once the turn to the place is over, which shows that the drift does not
        // come back while a place is set.
        QTRY_VERIFY(!shown.globe.isTicking());
        shown.globe.setConfiguration({.idleDrift = true});
        QVERIFY(shown.globe.isDrifting());
    }

    void preferenceChangeReachesAShownGlobe()
    {
        ShownGlobe shown({.idleDrift = true});
        QVERIFY(shown.globe.isDrifting());
        MotionOverride reduced(true);
        QEvent themeChange(QEvent::ThemeChange);
        // sendEvent delivers the event before it returns, so the globe has already read the new
        // preference when the next line looks.
        QCoreApplication::sendEvent(&shown.globe, &themeChange);
        QVERIFY(!shown.globe.isDrifting() && !shown.globe.isTicking());
    }
};

QTEST_MAIN(BrandGlobeTest)
#include "tst_brandglobe.moc"
