/*
 * Checks the json helpers: which bytes parse() takes or refuses, what the accessors return for
 * fitting and unfitting values, and how dump() writes a tree back. Where a test has a _data slot,
 * Qt Test runs that first to fill a table and then calls the partner once per row, so a new case
 * is usually one more row. Refusals are expected as FormatFailure. The tests share no state and
 * can run alone or in another order.
 */
#include "TestSupport.h"
#include "core/Failure.h"
#include "core/Json.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace quindle;

class JsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parseRejectsWhatIsNotJson_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("html") << QByteArray("<html>busy</html>");
        QTest::newRow("truncated") << QByteArray(R"({"servers": [{"port": 11)");
        // A complete object is followed by more text, so parse() has to look at the input to its
        // end instead of stopping at the first whole value.
        QTest::newRow("trailing garbage") << QByteArray(R"({"a": 1} x)");
    }
    void parseRejectsWhatIsNotJson()
    {
        QFETCH(QByteArray, bytes);
        // The exception type matters: an nlohmann exception that escaped parse() would fail the
        // row.
        QVERIFY_THROWS_EXCEPTION(FormatFailure, json::parse(bytes));
    }

    // Documents are turned away before their tree is built when it would be nested too deeply or
    // take too much memory for their size; answers of a realistic shape, however long, are not.
    void parseBoundsTheShape_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure"); // empty: parsed
        const QString tooDeep = QStringLiteral("The data is nested too deeply");
        const QString tooCostly = QStringLiteral("The data would take too much memory for its size");
        const auto nested = [](int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); };
        // Appends elements until the text has at least size bytes, then closes the list. For "[]"
        // and 1000 it starts with 3 bytes and gains 3 per round, ending at 1002 plus the bracket:
        // 334 lists in 1003 bytes.
        const auto repeated = [](const QByteArray& element, qsizetype size) {
            QByteArray list = "[" + element;
            while (list.size() < size)
                list += ',' + element;
            return list + ']';
        };
        const QByteArray location = R"({"domain":"node1.vpn.example.net","name":"Netherlands 1","ip":"10.0.0.1",)"
                                    R"("country_code":"NL","city":"City 1","country":"Netherlands","p2p":true,)"
                                    R"("streaming":false,"latitude":52.37,"longitude":"4.89","online":true,)"
                                    R"("protocols":{"ikev2":true,"openvpn_udp":true,"openvpn_tcp":true,)"
                                    R"("vless":true,"hysteria2":true},"vless":{"public_key":"pk-1","port":8443,)"
                                    R"("server_name":"www.example.com","flow":"xtls-rprx-vision","short_id":"ab12"},)"
                                    R"("hysteria":{"port":"9443","sni":null}})";
        const qsizetype large = 2 * 1024 * 1024;

        QTest::newRow("as deep as allowed") << nested(int(json::maxDepth)) << QString();
        QTest::newRow("one level deeper") << nested(int(json::maxDepth) + 1) << tooDeep;
        QTest::newRow("deeply nested objects")
            << QByteArray(R"({"a":)").repeated(100) + "0" + QByteArray(100, '}') << tooDeep;
        // The same shape is refused below at 2 MiB, so the budget cannot be a plain ratio to the
        // size: short texts are given more room.
        QTest::newRow("a small document of any shape") << repeated("[]", 1'000) << QString();
        QTest::newRow("a general list") << "{\"servers\":" + repeated(location, large) + "}" << QString();
        // With its comma an empty list takes 3 bytes of text, so 2 MiB hold about 699,000 of them.
        // The spaced-out row at the end uses 11 bytes per list, which leaves about 190,000, and
        // passes.
        QTest::newRow("empty lists") << repeated("[]", large) << tooCostly;
        QTest::newRow("empty objects") << repeated("{}", large) << tooCostly;
        QTest::newRow("zeros") << repeated("0", large) << tooCostly;
        QTest::newRow("empty texts") << repeated("\"\"", large) << tooCostly;
        // The brackets of the list are cut off and braces put in their place, which turns the
        // repeated members into one object.
        QTest::newRow("members with short keys")
            << "{" + repeated(R"("":[])", large).sliced(1).chopped(1) + "}" << tooCostly;
        // What counts is the tree's cost against the text's length, not the shape.
        QTest::newRow("empty lists spaced out") << repeated("[]        ", large) << QString();
    }
    void parseBoundsTheShape()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        if (failure.isEmpty()) {
            const json::Value value = json::parse(bytes);
            QVERIFY(json::treeCost(bytes) <= json::treeBudget(bytes.size()));
            QVERIFY(value.is_structured());
            return;
        }
        // Written out by hand because the two refusals share one exception type and only the
        // message tells them apart.
        try {
            json::parse(bytes);
            QFAIL("parsed");
        } catch (const FormatFailure& error) {
            QCOMPARE(error.message(), failure);
        }
    }

    void accessors_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("text");     // textOr(.., "x", "-")
        QTest::addColumn<QString>("integral"); // "none" or the number
        QTest::addColumn<bool>("isTrue");
        QTest::newRow("text and integer") << QByteArray(R"({"x": "a", "n": 1194, "b": true})") << QStringLiteral("a")
                                          << QStringLiteral("1194") << true;
        // A null counts as no text, 1194.5 is not cut down to 1194, and the number 1 does not
        // count as true.
        QTest::newRow("real is not integral") << QByteArray(R"({"x": null, "n": 1194.5, "b": 1})")
                                              << QStringLiteral("-") << QStringLiteral("none") << false;
        QTest::newRow("digits in a text are not a number") << QByteArray(R"({"x": 5, "n": "1194", "b": "true"})")
                                                           << QStringLiteral("-") << QStringLiteral("none") << false;
        QTest::newRow("not an object") << QByteArray(R"([1, 2])") << QStringLiteral("-") << QStringLiteral("none")
                                       << false;
        QTest::newRow("unicode text") << QByteArray(R"({"x": "Zürich ✓", "n": -3, "b": false})")
                                      << QStringLiteral("Zürich ✓") << QStringLiteral("-3") << false;
    }
    void accessors()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, text);
        QFETCH(QString, integral);
        QFETCH(bool, isTrue);
        const json::Value value = json::parse(document);
        QCOMPARE(json::textOr(value, "x", QStringLiteral("-")), text);
        const auto number = json::integral(value, "n");
        QCOMPARE(number ? QString::number(*number) : QStringLiteral("none"), integral);
        QCOMPARE(json::isTrue(value, "b"), isTrue);
    }

    void requireTextNamesTheKey()
    {
        const json::Value value = json::parse(R"({"domain": 3})");
        try {
            json::requireText(value, "domain");
            QFAIL("accepted a number");
        } catch (const FormatFailure& failure) {
            QVERIFY(failure.message().contains(QStringLiteral("domain")));
        }
    }

    void dumpKeepsKeyOrder()
    {
        // zeta goes in before alpha, so a tree that sorts its keys would write them the other way
        // round. The comparison also fixes output without spaces and with ä as plain UTF-8.
        json::Value body = json::Value::object();
        body["zeta"] = 1;
        body["alpha"] = json::fromQString(QStringLiteral("ä"));
        QCOMPARE(json::dump(body), QByteArray(R"({"zeta":1,"alpha":"ä"})"));
    }
};

QTEST_GUILESS_MAIN(JsonTest)
#include "tst_json.moc"
