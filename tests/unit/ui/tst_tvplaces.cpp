/*
 * Checks how a server gets its map position and how a place name is turned into a lookup key. Each
 * data row builds one server, and its own coordinates, its city or its country code settles the
 * expected point, in that order of preference. The key tests pin trimming, lower-casing and accent
 * folding separately. Rows share no state, so they can be added or moved freely.
 */
#include "brand/TvPlaces.h"
#include "catalogue/VpnServer.h"

#include <QTest>

#include <limits>

using namespace quindle;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<quindle::GeoPoint>)

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

std::optional<GeoPoint> at(double latitude, double longitude)
{
    return GeoPoint{latitude, longitude};
}

} // namespace

namespace QTest {
// QCOMPARE uses this for its failure message and frees the result with delete[], so both branches
// must return a qstrdup copy. The specialisation has to come before the first comparison of this
// type.
template <> char* toString(const std::optional<GeoPoint>& place)
{
    return place ? qstrdup(QByteArray::number(place->latitude) + ", " + QByteArray::number(place->longitude))
                 : qstrdup("none");
}
} // namespace QTest

class TvPlacesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void forServer_data()
    {
        QTest::addColumn<std::optional<double>>("latitude");
        QTest::addColumn<std::optional<double>>("longitude");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("countryCode");
        QTest::addColumn<std::optional<GeoPoint>>("expected");
        using O = std::optional<double>;
        QTest::newRow("own coordinates win") << O(10.5) << O(-20.25) << u"Paris"_s << u"FR"_s << at(10.5, -20.25);
        QTest::newRow("limits are valid") << O(-90) << O(180) << QString() << QString() << at(-90, 180);
        // One bad coordinate discards the pair: longitude 2 is in range, yet the result is 2.35
        // from Paris.
        QTest::newRow("latitude 95 falls back to the city")
            << O(95) << O(2) << u"Paris"_s << u"FR"_s << at(48.86, 2.35);
        QTest::newRow("longitude beyond 180") << O(10) << O(180.5) << u"Tokyo"_s << QString() << at(35.68, 139.69);
        QTest::newRow("not a number") << O(notANumber) << O(2) << u"London"_s << QString() << at(51.51, -0.13);
        QTest::newRow("only one coordinate") << O(10) << O() << u"Oslo"_s << QString() << at(59.91, 10.75);
        // With no coordinates and no listed city the country decides, and " ch " must match
        // despite its spaces and lower case.
        QTest::newRow("Zürich is not a listed city: country ch")
            << O() << O() << u"Zürich"_s << u" ch "_s << at(46.7, 7.5);
        QTest::newRow("accented city") << O() << O() << u"  Montréal "_s << u"CA"_s << at(45.5, -73.57);
        QTest::newRow("decomposed accent") << O() << O() << u"Sa\u0303o Paulo"_s << QString() << at(-23.55, -46.63);
        QTest::newRow("city in capitals") << O() << O() << u"HONG KONG"_s << QString() << at(22.32, 114.17);
        QTest::newRow("unknown code") << O() << O() << QString() << u"ZZ"_s << std::optional<GeoPoint>();
        QTest::newRow("nothing at all") << O() << O() << QString() << QString() << std::optional<GeoPoint>();
    }
    void forServer()
    {
        QFETCH(std::optional<double>, latitude);
        QFETCH(std::optional<double>, longitude);
        QFETCH(QString, city);
        QFETCH(QString, countryCode);
        QFETCH(std::optional<GeoPoint>, expected);
        VpnServer server{.domain = u"x.example"_s, .countryCode = countryCode, .city = city};
        server.latitude = latitude;
        server.longitude = longitude;
        QCOMPARE(TvPlaces::forServer(server), expected);
    }

    void key_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("trim and lower") << u"  New York\t"_s << u"new york"_s;
        QTest::newRow("precomposed") << u"São Paulo"_s << u"sao paulo"_s;
        QTest::newRow("combining marks dropped") << u"Sa\u0303o Pa\u0301ulo"_s << u"sao paulo"_s;
        // ß gives one s, not two, so six letters stay six.
        QTest::newRow("sharp s is one letter") << u"Straße"_s << u"strase"_s;
        QTest::newRow("Polish letters") << u"Łódź Żółć"_s << u"lodz zolc"_s;
        QTest::newRow("capital accented letters fold after lower-casing") << u"ÉCOLE ÅRHUS"_s << u"ecole arhus"_s;
        QTest::newRow("letters outside the table are kept") << u"Reykjavík þing"_s << u"reykjavik þing"_s;
        // The emoji takes two UTF-16 units, which must come out together and unchanged.
        QTest::newRow("a surrogate pair is one code point") << u"a\U0001F600b"_s << u"a\U0001F600b"_s;
    }
    void key()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(TvPlaces::_key(text), key);
    }

    void everyFoldedLetter()
    {
        // The size check catches a letter saved in decomposed form, which would add a unit. With
        // 45 units in and 45 letters out, each position maps one to one; the three s's come from
        // ś, š and ß.
        const QString accented = u"àáâãäåāçćčèéêëēěìíîïīłñńòóôõöøōřśšßùúûüūýÿžźż"_s;
        QCOMPARE(accented.size(), 45);
        QCOMPARE(TvPlaces::_key(accented), u"aaaaaaaccceeeeeeiiiiilnnooooooorsssuuuuuyyzzz"_s);
    }
};

QTEST_GUILESS_MAIN(TvPlacesTest)
#include "tst_tvplaces.moc"
