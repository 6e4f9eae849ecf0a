/*
 * Checks how VpnServer records are read from two JSON shapes and how LocationSearch finds them
 * again. fromJson() reads an element that comes with its configuration and throws FormatFailure if
 * a required text is missing; fromApiServer() reads an element of the general list, fills gaps
 * with fallbacks and takes the configuration and stealth endpoint as arguments. Both reject a text
 * of the wrong kind, whereas an unusable port, flag or coordinate is simply dropped. Many tests
 * are pairs in which a _data slot supplies JSON as text, so a row can hold any kind of value, and
 * the test puts it into an otherwise valid element.
 */
#include "TestSupport.h"
#include "catalogue/LocationSearch.h"
#include "catalogue/VpnServer.h"
#include "core/Failure.h"

#include <nlohmann/json.hpp>

#include <QTest>

using namespace quindle;

namespace {

// Empty text is not valid JSON, so tests whose rows use it for a missing key branch on isEmpty()
// before calling this.
json::Value parsed(const QByteArray& text)
{
    return json::parse(text);
}

// Gives a row the QStringList its column is declared with; the literals are read as UTF-8.
QStringList texts(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

// An absent value becomes an invalid QVariant, so one column can expect either a number or
// nothing.
template <typename T> QVariant orNone(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// A complete servers-with-config element; each case replaces or removes one key.
json::Value configElement()
{
    // In a raw string the \n stays two characters, which the JSON parser then decodes, so the
    // configuration read from it holds a real line break.
    return parsed(R"({"name": "Paris 1", "main_ip": "10.0.0.1", "main_domain": "fr1.example.net",
        "country_code": "FR", "city_string": "Paris", "country_string": "France",
        "openvpn_client_config": "client\nremote fr1", "port": 1194, "sni": "cdn.example"})");
}

} // namespace

// Has no init() and no shared members: each test builds its own JSON and records, so the tests do
// not depend on their order.
class VpnServerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromJsonReadsEveryField()
    {
        const VpnServer server = VpnServer::fromJson(configElement());
        QCOMPARE(server.name, QStringLiteral("Paris 1"));
        QCOMPARE(server.ip, QStringLiteral("10.0.0.1"));
        QCOMPARE(server.domain, QStringLiteral("fr1.example.net"));
        QCOMPARE(server.countryCode, QStringLiteral("FR"));
        QCOMPARE(server.city, QStringLiteral("Paris"));
        QCOMPARE(server.country, QStringLiteral("France"));
        QCOMPARE(server.openvpnClientConfig, std::optional(QByteArrayLiteral("client\nremote fr1")));
        QCOMPARE(server.port, std::optional(1194));
        QCOMPARE(server.sni, std::optional(QStringLiteral("cdn.example")));
        // The element has no keys for these, so this checks the defaults: flags false, optionals
        // empty.
        QVERIFY(!server.p2p && !server.streaming);
        QVERIFY(!server.stealth && !server.latitude && !server.longitude);
    }

    // "port": an integral number as is, digits in a text parsed, everything else no port.
    void fromJsonPort_data()
    {
        QTest::addColumn<QByteArray>("port"); // JSON text of the value; empty: key missing
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("integral") << QByteArray("1194") << QVariant(1194);
        QTest::newRow("digits in text") << QByteArray(R"("1194")") << QVariant(1194);
        // A leading plus sign is accepted in a text, so "+443" gives 443.
        QTest::newRow("signed text") << QByteArray(R"("+443")") << QVariant(443);
        QTest::newRow("real") << QByteArray("1194.5") << QVariant();
        // The kind of number decides, not its value: the parser stores 1194.0 as floating point,
        // so it is no port even though it has no fraction.
        QTest::newRow("real without fraction") << QByteArray("1194.0") << QVariant();
        QTest::newRow("letters") << QByteArray(R"("udp")") << QVariant();
        // The whole text has to be a decimal number. The leading 1194 of "1194abc" is not used,
        // and the prefix in "0x4AA" is not understood.
        QTest::newRow("digits then letters") << QByteArray(R"("1194abc")") << QVariant();
        QTest::newRow("hex text") << QByteArray(R"("0x4AA")") << QVariant();
        QTest::newRow("empty text") << QByteArray(R"("")") << QVariant();
        QTest::newRow("null") << QByteArray("null") << QVariant();
        QTest::newRow("missing") << QByteArray() << QVariant();
        QTest::newRow("boolean") << QByteArray("true") << QVariant();
        QTest::newRow("list") << QByteArray("[1194]") << QVariant();
        // Fits into 64 bits but not into int, and has to give no port instead of a truncated one.
        QTest::newRow("beyond int") << QByteArray("99999999999") << QVariant();
        // The largest unsigned 64-bit value, which would turn into -1 if converted to a signed
        // type. The range therefore has to be checked on the unsigned number, before any
        // conversion.
        QTest::newRow("beyond int64") << QByteArray("18446744073709551615") << QVariant();
        QTest::newRow("text beyond int") << QByteArray(R"("99999999999")") << QVariant();
    }
    void fromJsonPort()
    {
        QFETCH(QByteArray, port);
        QFETCH(QVariant, expected);
        json::Value element = configElement();
        // A missing key and a null value are different inputs, so the key is really removed here;
        // "null" has a row of its own.
        if (port.isEmpty())
            element.erase("port");
        else
            element["port"] = parsed(port);
        QCOMPARE(orNone(VpnServer::fromJson(element).port), expected);
    }

    // A bad port is dropped and the record kept, but one bad text rejects the whole element.
    void fromJsonRejectsAMissingOrMistypedText_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value"); // empty: key missing
        QTest::newRow("city missing") << QByteArray("city_string") << QByteArray();
        QTest::newRow("name null") << QByteArray("name") << QByteArray("null");
        QTest::newRow("ip a number") << QByteArray("main_ip") << QByteArray("10");
        QTest::newRow("domain a list") << QByteArray("main_domain") << QByteArray(R"(["a"])");
        QTest::newRow("country code missing") << QByteArray("country_code") << QByteArray();
        QTest::newRow("country an object") << QByteArray("country_string") << QByteArray("{}");
        // The configuration may be null and the sni missing, as the next test shows, but a value
        // of another kind still throws for either.
        QTest::newRow("config a number") << QByteArray("openvpn_client_config") << QByteArray("5");
        QTest::newRow("sni a boolean") << QByteArray("sni") << QByteArray("false");
    }
    void fromJsonRejectsAMissingOrMistypedText()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        json::Value element = configElement();
        if (value.isEmpty())
            element.erase(key.toStdString());
        else
            element[key.toStdString()] = parsed(value);
        QVERIFY_THROWS_EXCEPTION(FormatFailure, VpnServer::fromJson(element));
    }

    void fromJsonNullConfigAndSniAreAbsent()
    {
        json::Value element = configElement();
        // One optional text is null and the other has no key; both must end as an empty optional,
        // not as an empty text.
        element["openvpn_client_config"] = nullptr;
        element.erase("sni");
        const VpnServer server = VpnServer::fromJson(element);
        QVERIFY(!server.openvpnClientConfig);
        QVERIFY(!server.sni);
    }

    void fromJsonOnSomethingOtherThanAnObjectFails()
    {
        // A list or a bare text in place of the object raises the same FormatFailure as a bad
        // member, so a caller has one type to catch for both.
        QVERIFY_THROWS_EXCEPTION(FormatFailure, VpnServer::fromJson(parsed("[1, 2]")));
        QVERIFY_THROWS_EXCEPTION(FormatFailure, VpnServer::fromJson(parsed(R"("server")")));
    }

    // Text members of the general list: null or missing fall back, domain first.
    void fromApiServerTexts_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QStringList>("expected"); // domain, name, ip, countryCode, city, country
        // Name and ip fall back to the domain, while country code, city and country fall back to
        // an empty text. That is why the domain appears three times, followed by three empty
        // texts.
        QTest::newRow("domain alone") << QByteArray(R"({"domain": "de1.example"})")
                                      << texts({"de1.example", "de1.example", "de1.example", "", "", ""});
        QTest::newRow("nulls") << QByteArray(R"({"domain": "de1", "name": null, "ip": null, "city": null})")
                               << texts({"de1", "de1", "de1", "", "", ""});
        // Without a domain the fallback for name and ip is empty as well. All six texts are empty
        // and nothing is thrown, where fromJson() would reject an element with missing texts.
        QTest::newRow("nothing") << QByteArray("{}") << texts({"", "", "", "", "", ""});
        QTest::newRow("all given") << QByteArray(R"({"domain": "d", "name": "n", "ip": "1.2.3.4", "country_code": "DE",
                              "city": "Berlin", "country": "Germany"})")
                                   << texts({"d", "n", "1.2.3.4", "DE", "Berlin", "Germany"});
        // Only null and missing fall back. The empty name was given and stays, while the missing
        // ip still becomes "d".
        QTest::newRow("empty name stays empty")
            << QByteArray(R"({"domain": "d", "name": ""})") << texts({"d", "", "d", "", "", ""});
    }
    void fromApiServerTexts()
    {
        QFETCH(QByteArray, element);
        QFETCH(QStringList, expected);
        // Without a configuration or an endpoint, the record depends on the element alone.
        const VpnServer server = VpnServer::fromApiServer(parsed(element), std::nullopt, std::nullopt);
        QCOMPARE((QStringList{server.domain, server.name, server.ip, server.countryCode, server.city, server.country}),
                 expected);
    }

    void fromApiServerRejectsATextOfAnotherKind_data()
    {
        QTest::addColumn<QByteArray>("element");
        // Being optional does not make a text lenient about its kind: city may be missing or null,
        // yet an object there throws.
        QTest::newRow("name a number") << QByteArray(R"({"domain": "d", "name": 5})");
        QTest::newRow("domain a list") << QByteArray(R"({"domain": ["d"]})");
        QTest::newRow("city an object") << QByteArray(R"({"domain": "d", "city": {}})");
        QTest::newRow("ip a boolean") << QByteArray(R"({"domain": "d", "ip": true})");
    }
    void fromApiServerRejectsATextOfAnotherKind()
    {
        QFETCH(QByteArray, element);
        QVERIFY_THROWS_EXCEPTION(FormatFailure, VpnServer::fromApiServer(parsed(element), std::nullopt, std::nullopt));
    }

    void fromApiServerFlags_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("true") << QByteArray("true") << true;
        // Only the JSON value true sets a flag. The text "true" and the number 1 are not
        // converted, and unlike a mistyped text they do not throw but count as false.
        QTest::newRow("text true") << QByteArray(R"("true")") << false;
        QTest::newRow("one") << QByteArray("1") << false;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("null") << QByteArray("null") << false;
    }
    void fromApiServerFlags()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, expected);
        json::Value element = parsed(R"({"domain": "d"})");
        // Both keys get the same value, so each row checks the two flags against one expectation.
        element["p2p"] = parsed(value);
        element["streaming"] = parsed(value);
        const VpnServer server = VpnServer::fromApiServer(element, std::nullopt, std::nullopt);
        QCOMPARE(server.p2p, expected);
        QCOMPARE(server.streaming, expected);
    }

    void fromApiServerCoordinates_data()
    {
        QTest::addColumn<QByteArray>("value"); // empty: key missing
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("number") << QByteArray("48.86") << QVariant(48.86);
        // A coordinate may arrive as a number or as a text holding one. The exponent form is read
        // too: "4.886e1" is 4.886 times 10, hence 48.86.
        QTest::newRow("text") << QByteArray(R"("48.86")") << QVariant(48.86);
        QTest::newRow("integral") << QByteArray("-48") << QVariant(-48.0);
        QTest::newRow("exponent text") << QByteArray(R"("4.886e1")") << QVariant(48.86);
        QTest::newRow("empty text") << QByteArray(R"("")") << QVariant();
        QTest::newRow("null") << QByteArray("null") << QVariant();
        QTest::newRow("missing") << QByteArray() << QVariant();
        QTest::newRow("letters") << QByteArray(R"("north")") << QVariant();
        // Number parsers commonly accept "NaN" and "inf", so a successful conversion is not
        // enough: the result must also be finite to count as a coordinate.
        QTest::newRow("not a number") << QByteArray(R"("NaN")") << QVariant();
        QTest::newRow("infinite") << QByteArray(R"("inf")") << QVariant();
        // Kinds that cannot be a coordinate give none, just like unreadable text, and the record
        // is still made.
        QTest::newRow("boolean") << QByteArray("true") << QVariant();
        QTest::newRow("list") << QByteArray("[48.86]") << QVariant();
    }
    void fromApiServerCoordinates()
    {
        QFETCH(QByteArray, value);
        QFETCH(QVariant, expected);
        json::Value element = parsed(R"({"domain": "d"})");
        if (!value.isEmpty()) {
            element["latitude"] = parsed(value);
            element["longitude"] = parsed(value);
        }
        const VpnServer server = VpnServer::fromApiServer(element, std::nullopt, std::nullopt);
        QCOMPARE(orNone(server.latitude), expected);
        QCOMPARE(orNone(server.longitude), expected);
    }

    void portAndSniComeOnlyFromTheEndpoint()
    {
        // The element has a port and an sni of its own, so the empty results below show that both
        // keys are ignored when there is no endpoint.
        const json::Value element = parsed(R"({"domain": "d", "port": 8443, "sni": "front.example"})");
        const VpnServer plain = VpnServer::fromApiServer(element, QByteArrayLiteral("client"), std::nullopt);
        QVERIFY(!plain.port);
        QVERIFY(!plain.sni);
        QCOMPARE(plain.openvpnClientConfig, std::optional(QByteArrayLiteral("client")));

        const StealthEndpoint endpoint{.protocol = StealthProtocol::hysteria2,
                                       .domain = QStringLiteral("d"),
                                       .port = 9443,
                                       .credential = QStringLiteral("secret"),
                                       .serverName = QStringLiteral("h.example")};
        const VpnServer stealthy = VpnServer::fromApiServer(element, std::nullopt, endpoint);
        // The endpoint's 9443 and h.example are used, not the 8443 and front.example that the
        // element still carries.
        QCOMPARE(stealthy.port, std::optional(9443));
        QCOMPARE(stealthy.sni, std::optional(QStringLiteral("h.example")));
        QVERIFY(stealthy.stealth && stealthy.stealth->credential == QStringLiteral("secret"));
        // The configuration comes from its own argument, which is nullopt here; an endpoint does
        // not supply one.
        QVERIFY(!stealthy.openvpnClientConfig);
    }

    // The sidebar's search: lower-cased name, country code or country; never city or domain.
    void searchMatches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("name") << "paris" << true;
        QTest::newRow("country code") << "fr" << true;
        // Taken from the end of "France": any part of a key may match, not just its start.
        QTest::newRow("country") << "ance" << true;
        // The keys are in lower case, so the queries are written that way too; "Île" in the name
        // has to be lower-cased beyond ASCII for this row to pass.
        QTest::newRow("non-ASCII") << "île" << true;
        QTest::newRow("city only") << "lyon" << false;
        QTest::newRow("domain only") << "example" << false;
        // Nothing stands before "Paris" in the name, so the query's leading space is enough to
        // make it fail.
        QTest::newRow("not trimmed") << " paris" << false;
        // The name ends in 1 and the country code is FR, so "1fr" could be found only if the keys
        // were joined with nothing between them. In the next row "rfr" would likewise run from FR
        // into France.
        QTest::newRow("name into country code") << "1fr" << false;
        QTest::newRow("country code into country") << "rfr" << false;
    }
    void searchMatches()
    {
        QFETCH(QString, query);
        QFETCH(bool, expected);
        // Its name is longer in lower case (İ becomes i and a combining dot): what follows must
        // still be found where it is.
        const VpnServerPtr other = share(VpnServer{.domain = QStringLiteral("x"), .name = QStringLiteral("\u0130zz")});
        const VpnServerPtr server = share(VpnServer{.domain = QStringLiteral("fr1.example.net"),
                                                    .name = QStringLiteral("Paris Île 1"),
                                                    .countryCode = QStringLiteral("FR"),
                                                    .city = QStringLiteral("Lyon"),
                                                    .country = QStringLiteral("France")});
        const LocationSearch search({other, server});
        QCOMPARE(search.matches(1, query), expected);
        QCOMPARE(search.filter(query).contains(server), expected);
        // Apart from the empty query, no row's text occurs in this location's name, and it has
        // neither country code nor country. It must therefore be found exactly when the query is
        // empty.
        QCOMPARE(search.filter(query).contains(other), query.isEmpty());

        // Made location by location, as a list build makes it, the keys are the same.
        LocationSearch appended;
        appended.append(other);
        appended.append(server);
        QVERIFY(appended.indexes(appended.servers()));
        QCOMPARE(appended.matches(0, query), query.isEmpty());
        QCOMPARE(appended.matches(1, query), expected);
        // The longer lower case is kept whole.
        QVERIFY(appended.matches(0, QStringLiteral("i\u0307zz")));

        // Reordered, each location's keys go with it; a third location makes the order not its own
        // reverse.
        appended.append(share(VpnServer{.domain = QStringLiteral("y"), .name = QStringLiteral("Zz")}));
        const QList<VpnServerPtr> list = appended.servers();
        // The numbers name the old row for each new one: {1, 2, 0} puts `server`, "Zz" and `other`
        // into rows 0, 1 and 2, in step with the list passed beside them. Read the other way
        // round, as new rows for old ones, they would send row 0 to row 1 and the checks below
        // would fail.
        const LocationSearch moved = appended.reordered({list[1], list[2], list[0]}, {1, 2, 0});
        QCOMPARE(moved.servers(), (QList<VpnServerPtr>{server, list[2], other}));
        // `server` was row 1 and is now row 0, and `other` went from row 0 to row 2, so the same
        // expectations as before are asked of the new rows.
        QCOMPARE(moved.matches(0, query), expected);
        QCOMPARE(moved.matches(2, query), query.isEmpty());
        QCOMPARE(moved.filter(query).contains(server), expected);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its generated meta-object code is included
// right below; without it Qt Test would have no slots to run.
QTEST_GUILESS_MAIN(VpnServerTest)
#include "tst_vpnserver.moc"
