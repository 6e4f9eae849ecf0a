#include "theme/Fonts.h"
#include "theme/TextStyle.h"

#include <QApplication>
#include <QFontInfo>
#include <QTest>

using namespace quindle;

// The shipped fonts as the platform's font database takes them: on Windows each weight beyond the
// regular one is a family of its own, and a style must still be drawn from the file of its weight.
class ShippedFontsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(registerFonts()); }

    void eachWeightIsDrawnFromItsOwnFile_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("weight");
        for (const QString& family : {instrumentSansFamily(), outfitFamily()}) {
            for (const int weight : {int(QFont::Normal), int(QFont::Medium), int(QFont::DemiBold)})
                QTest::addRow("%s %d", qPrintable(family), weight) << family << weight;
        }
    }
    void eachWeightIsDrawnFromItsOwnFile()
    {
        QFETCH(QString, family);
        QFETCH(int, weight);
        const QString registered = shippedFamily(family, weight);
        QVERIFY2(registered == family || registered.startsWith(family + QLatin1Char(' ')), qPrintable(registered));
        const QFontInfo drawn(TextStyle::make(20, QFont::Weight(weight), Qt::black, 1.2, family).font);
        QCOMPARE(drawn.family(), registered);
        QCOMPARE(drawn.weight(), weight);
    }
};

QTEST_MAIN(ShippedFontsTest)
#include "tst_shippedfonts.moc"
