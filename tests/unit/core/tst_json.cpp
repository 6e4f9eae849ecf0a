/*
 * Pins down the small layer over nlohmann/json: what parse() refuses, how the lenient accessors
 * fall back, and what the strict one and dump() produce. Bad input has to surface as
 * FormatFailure, while a missing or wrongly typed value gives the fallback in textOr(), integral()
 * and isTrue().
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
        // A valid document with something behind it is refused as a whole, not read up to the
        // brace.
        QTest::newRow("trailing garbage") << QByteArray(R"({"a": 1} x)");
    }
    void parseRejectsWhatIsNotJson()
    {
        QFETCH(QByteArray, bytes);
        // The exact type matters: callers that catch FormatFailure would miss the library's own
        // exceptions.
        QVERIFY_THROWS_EXCEPTION(FormatFailure, json::parse(bytes));
    }

    void accessors_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("text");      // textOr(.., "x", "-")
        QTest::addColumn<QString>("integral");  // "none" or the number
        QTest::addColumn<bool>("isTrue");
        QTest::newRow("text and integer") << QByteArray(R"({"x": "a", "n": 1194, "b": true})") << QStringLiteral("a")
                                          << QStringLiteral("1194") << true;
        // Nothing is converted: null is not text, 1194.5 is not cut to 1194, and 1 does not count
        // as true.
        QTest::newRow("real is not integral") << QByteArray(R"({"x": null, "n": 1194.5, "b": 1})") << QStringLiteral("-")
                                              << QStringLiteral("none") << false;
        QTest::newRow("digits in a text are not a number")
            << QByteArray(R"({"x": 5, "n": "1194", "b": "true"})") << QStringLiteral("-") << QStringLiteral("none") << false;
        // An array has no keys, and the accessors must answer with their fallbacks instead of
        // throwing.
        QTest::newRow("not an object") << QByteArray(R"([1, 2])") << QStringLiteral("-") << QStringLiteral("none") << false;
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
        // Turning the optional number into text lets a single column express both a value and its
        // absence.
        QCOMPARE(number ? QString::number(*number) : QStringLiteral("none"), integral);
        QCOMPARE(json::isTrue(value, "b"), isTrue);
    }

    void requireTextNamesTheKey()
    {
        const json::Value value = json::parse(R"({"domain": 3})");
        // A plain try block, because the message is inspected too: it must name the key, so that a
        // log shows which field was wrong.
        try {
            json::requireText(value, "domain");
            QFAIL("accepted a number");
        } catch (const FormatFailure& failure) {
            QVERIFY(failure.message().contains(QStringLiteral("domain")));
        }
    }

    void dumpKeepsKeyOrder()
    {
        json::Value body = json::Value::object();
        // Inserted before "alpha" on purpose; a map sorted by key would write them the other way
        // round.
        body["zeta"] = 1;
        body["alpha"] = json::fromQString(QStringLiteral("ä"));
        // Output is compact, and "ä" stays as UTF-8 instead of becoming an escape sequence.
        QCOMPARE(json::dump(body), QByteArray(R"({"zeta":1,"alpha":"ä"})"));
    }
};

QTEST_GUILESS_MAIN(JsonTest)
#include "tst_json.moc"
