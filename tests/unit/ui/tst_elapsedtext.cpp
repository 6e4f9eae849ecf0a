/*
 * Checks a label that shows the time since a given start as minutes and seconds, with hours in
 * front once there are any. Each test replaces the application's clock with one it sets by hand,
 * so the expected texts do not depend on real time; real time only drives the label's ticks. The
 * text is worked out afresh from clock and start on construction, on a tick, on being shown and
 * when the start is set.
 */
#include "core/Clock.h"
#include "theme/AppTheme.h"
#include "widgets/ElapsedText.h"

#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;

namespace {

const QDateTime start(QDate(2024, 5, 1), QTime(12, 0, 0));

// A clock the test moves by hand.
struct ManualClock {
    QDateTime now = start;
    // The override reads the clock through this, so the struct must stay where it was made.
    // Members are destroyed in reverse order, so the guard goes before the value it reads.
    ClockOverride guard{[this] { return now; }};
};

} // namespace

class ElapsedTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("text");
        // A start ahead of the clock, as after the clock was set back, counts as zero rather than
        // showing a negative time.
        QTest::newRow("start in the future") << qint64(-5000) << QStringLiteral("0:00");
        QTest::newRow("seven seconds") << qint64(7000) << QStringLiteral("0:07");
        QTest::newRow("partial seconds round down") << qint64(7999) << QStringLiteral("0:07");
        QTest::newRow("59:59") << qint64((59 * 60 + 59) * 1000) << QStringLiteral("59:59");
        QTest::newRow("one hour") << qint64(3600 * 1000) << QStringLiteral("1:00:00");
        // Hours are not turned into days: 97,200,000 ms stay 27 hours.
        QTest::newRow("a day and more") << qint64(27 * 3600 * 1000) << QStringLiteral("27:00:00");
    }
    void text()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, text);
        ManualClock clock;
        clock.now = start.addMSecs(elapsedMs);
        ElapsedText elapsed(start, AppTheme::largeBody());
        QCOMPARE(elapsed.text(), text);
    }

    void ticksWhileShownOnly()
    {
        ManualClock clock;
        QWidget window;
        auto* elapsed = new ElapsedText(start, AppTheme::largeBody(), &window, {.tick = 10ms});
        QVERIFY(!elapsed->isTicking());
        window.show();
        QVERIFY(elapsed->isTicking());
        // The clock jumps by almost an hour between ticks and the text still lands on 59:59, so it
        // comes from the clock and not from counting ticks.
        clock.now = start.addSecs(3599);
        QTRY_COMPARE(elapsed->text(), QStringLiteral("59:59"));
        clock.now = start.addSecs(3600);
        QTRY_COMPARE(elapsed->text(), QStringLiteral("1:00:00"));

        window.hide();
        QVERIFY(!elapsed->isTicking());
        clock.now = start.addSecs(3601);
        // Nearly a tick: a hidden text does not tick.
        QTest::qWait(40);
        QCOMPARE(elapsed->text(), QStringLiteral("1:00:00"));
        // Shown again, it is up to date at once rather than a tick later.
        window.show();
        // Compared without polling: showing the window must itself refresh the text to the clock's
        // 3601 seconds.
        QCOMPARE(elapsed->text(), QStringLiteral("1:00:01"));
        QVERIFY(elapsed->isTicking());
    }

    // Figures of equal width: the text keeps its size while the digits change.
    void figuresAreTabular()
    {
        ManualClock clock;
        ElapsedText elapsed(start, AppTheme::largeTitle());
        clock.now = start.addSecs(11 * 60 + 11);
        // This label is never shown and so does not tick; setting the same start again makes it
        // read the moved clock.
        elapsed.setStart(start);
        const QSize ones = elapsed.sizeHint();
        clock.now = start.addSecs(48 * 60 + 8);
        elapsed.setStart(start);
        QCOMPARE(elapsed.text(), QStringLiteral("48:08"));
        QCOMPARE(elapsed.sizeHint(), ones);
    }
};

QTEST_MAIN(ElapsedTextTest)
#include "tst_elapsedtext.moc"
