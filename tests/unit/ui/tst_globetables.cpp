/*
 * Checks the built-in tables of land dots and country centres, whose coordinates are whole tenths
 * of a degree, so -540 means 54° south. Selected rows are compared by value, then a pass over each
 * table checks its order and ranges. The tables are plain data, so the tests run without a GUI
 * application.
 */
#include "brand/CountryCentreTable.h"
#include "brand/LandDotTable.h"

#include <QTest>

#include <algorithm>
#include <cstring>

using namespace quindle;

namespace {

// Keeps the table's own order, so comparing the result also checks that a row runs from west to
// east. A latitude without dots gives an empty list.
QList<int> rowLongitudes(int latitude10)
{
    QList<int> longitudes;
    for (const LandDot& dot : landDots())
        if (dot.latitude10 == latitude10)
            longitudes.append(dot.longitude10);
    return longitudes;
}

} // namespace

class GlobeTablesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void landDotCount()
    {
        // Natural Earth's 110 m land sampled by the rule gives one dot fewer than the 2,728 of the
        // original table; every given row matches (see tools/globe-tables/generate.mjs).
        QCOMPARE(landDots().size(), size_t(2727));
    }

    void landDotRows_data()
    {
        QTest::addColumn<int>("latitude10");
        QTest::addColumn<QList<int>>("longitudes10");
        // Two dots on the southernmost row, at 73.0° and 69.6° west.
        QTest::newRow("-54") << -540 << QList<int>{-730, -696};
        QTest::newRow("-52") << -520 << QList<int>{-746, -714};
        QTest::newRow("-46") << -460 << QList<int>{-749, -720, -691, 1670, 1699};
    }
    void landDotRows()
    {
        QFETCH(int, latitude10);
        QFETCH(QList<int>, longitudes10);
        QCOMPARE(rowLongitudes(latitude10), longitudes10);
    }

    void landDotsRunFromTheSouthOnEvenRows()
    {
        const auto dots = landDots();
        QCOMPARE(dots.front().latitude10, qint16(-540));
        // Latitude decides first and longitude only breaks ties, which together with the front
        // check makes -540 the lowest latitude in the table.
        QVERIFY(std::is_sorted(dots.begin(), dots.end(), [](const LandDot& a, const LandDot& b) {
            return a.latitude10 != b.latitude10 ? a.latitude10 < b.latitude10 : a.longitude10 < b.longitude10;
        }));
        for (const LandDot& dot : dots) {
            // Twenty tenths are 2°. The remainder of a negative latitude may be negative, but on a
            // row it is still 0, as for -540.
            QVERIFY2(dot.latitude10 % 20 == 0, "every dot lies on a row 2° apart");
            QVERIFY(dot.latitude10 < 900 && std::abs(dot.longitude10) <= 1800);
        }
    }

    void countryRows_data()
    {
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<int>("latitude10");
        QTest::addColumn<int>("longitude10");
        // Read as 60.3° north, 101.9° west.
        QTest::newRow("CA") << QByteArray("CA") << 603 << -1019;
        QTest::newRow("CH") << QByteArray("CH") << 467 << 75;
        QTest::newRow("DE") << QByteArray("DE") << 510 << 97;
        QTest::newRow("ES") << QByteArray("ES") << 401 << -35;
        QTest::newRow("FR") << QByteArray("FR") << 467 << 26;
        QTest::newRow("GB") << QByteArray("GB") << 544 << -21;
        QTest::newRow("HK") << QByteArray("HK") << 224 << 1141;
        QTest::newRow("IN") << QByteArray("IN") << 227 << 794;
    }
    void countryRows()
    {
        QFETCH(QByteArray, code);
        QFETCH(int, latitude10);
        QFETCH(int, longitude10);
        const auto table = countryCentres();
        const auto row =
            std::find_if(table.begin(), table.end(), [&](const CountryCentre& c) { return code == c.code; });
        // Must come before the row is read: a code that is not found gives end(), and QVERIFY
        // leaves the test there.
        QVERIFY(row != table.end());
        QCOMPARE(row->latitude10, latitude10);
        QCOMPARE(row->longitude10, longitude10);
    }

    // Looked up by binary search, so the order and the code format are part of the contract.
    void countryTableIsSortedUniqueAndComplete()
    {
        const auto table = countryCentres();
        QCOMPARE(QByteArray(table.front().code), QByteArray("AD"));
        QVERIFY(table.size() >= 249);
        for (size_t i = 0; i < table.size(); ++i) {
            const CountryCentre& row = table[i];
            // Checked before the letters, so both indexes below fall on real characters of the
            // code.
            QCOMPARE(std::strlen(row.code), size_t(2));
            QVERIFY(std::isupper(row.code[0]) && std::isupper(row.code[1]));
            QVERIFY(std::abs(row.latitude10) <= 900 && std::abs(row.longitude10) <= 1800);
            // Strictly less than the row before rules out duplicates as well as disorder. The
            // first row has no predecessor; on failure the message is the code of the later row.
            if (i > 0)
                QVERIFY2(std::strcmp(table[i - 1].code, row.code) < 0, row.code);
        }
    }
};

QTEST_GUILESS_MAIN(GlobeTablesTest)
#include "tst_globetables.moc"
