/*
 * Drives ApiService over HTTP against a scripted local backend and checks, for each kind of
 * answer, how many servers come back and which diagnostic line is written. The two table-driven
 * fetch tests share one set of columns: their data functions fill it, fetchedAnswer() turns the
 * current row into a backend answer, and compareLines() judges what was logged. Each row gets a
 * new backend and a new diagnostic capture from init(), and the capture's callback collects its
 * text in `lines`. An answer has to be registered with the backend before the fetch that is to
 * receive it.
 */
#include "FakeBackend.h"
#include "Samples.h"
#include "TestSupport.h"
#include "catalogue/ApiService.h"
#include "core/Diagnostics.h"

#include <QStringEncoder>
#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;
using test::await;
using test::ScriptedResponse;
namespace samples = quindle::test::samples;

namespace {

const QString configPath = QStringLiteral("/api/client/openvpn/servers-with-config");
const QString serversPath = QStringLiteral("/api/servers");

// A document nested deeper than any recursive reader or copier could survive.
QByteArray deeplyNested(int depth)
{
    // For depth 3 this gives "[[[]]]", which is well-formed JSON, so a reader can object only to
    // the nesting. The tests use depth 200,000, which makes 400,000 bytes and stays far below the
    // 4 MiB body limit in testLimits.
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// Limits shortened so that the slow and oversized cases stay quick.
const ApiService::Limits testLimits{.requestLimit = 1000ms, .maxBodyBytes = 4 * 1024 * 1024};

// Shared columns: how the backend answers, and what the client makes of it.
void addAnswerColumns()
{
    // Rows must stream their values in the order and with the types declared here. A plain string
    // literal fills a QString column, while QByteArray columns need an explicit QByteArray.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<int>("count");
    // The one diagnostic line expected; a trailing "*" matches any continuation. Empty: none.
    QTest::addColumn<QString>("line");
}

ScriptedResponse fetchedAnswer()
{
    // QFETCH finds a column by the variable's name and type, so this helper works only inside a
    // test function whose data function called addAnswerColumns().
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(int, delayMs);
    QFETCH(bool, drop);
    return ScriptedResponse{.status = status,
                            .body = body,
                            .contentType = contentType,
                            .delay = std::chrono::milliseconds(delayMs),
                            .drop = drop};
}

void compareLines(const QStringList& lines, const QString& expected)
{
    // Silence is checked separately, because the size check below demands exactly one line.
    if (expected.isEmpty()) {
        QCOMPARE(lines, QStringList());
        return;
    }
    // A failing QCOMPARE returns from this helper only, and the calling test function continues,
    // though the failure is recorded. The check comes before lines.first(), which needs a
    // non-empty list.
    QCOMPARE(lines.size(), 1);
    // "Error fetch servers *" loses its last character and the rest must be a prefix of the line.
    // Without the star the whole line has to match, trailing spaces included.
    if (expected.endsWith(u'*'))
        QVERIFY2(lines.first().startsWith(expected.chopped(1)), qPrintable(lines.first()));
    else
        QCOMPARE(lines.first(), expected);
}

} // namespace

class ApiServiceTest : public QObject {
    Q_OBJECT

    test::FakeBackend* backend = nullptr;
    QStringList lines;
    // The callback writes to `lines` through `this`. `lines` is declared earlier and so destroyed
    // later, which means the callback's target outlives the capture.
    std::unique_ptr<DiagnosticCapture> capture;

private Q_SLOTS:
    void init()
    {
        // A new backend for every row means that requestsTo() reports only what the current row
        // sent.
        backend = new test::FakeBackend(test::FakeBackend::Mode::Plain, this);
        QVERIFY(backend->start());
        lines.clear();
        capture = std::make_unique<DiagnosticCapture>([this](const QString& line) { lines << line; });
    }
    void cleanup()
    {
        // The capture ends before the backend is deleted, so tearing the backend down happens with
        // no callback left that could add to `lines`.
        capture.reset();
        delete backend;
    }

    void fetchOpenVpnServers_data()
    {
        addAnswerColumns();
        const QByteArray json = "application/json";
        const QByteArray two = samples::configBody(
            {samples::configEntry("a.example", "client a"), samples::configEntry("b.example", "client b")});
        // An otherwise complete entry without its city. It is placed between two good ones below,
        // so a client that merely skipped it would return 2 servers, not the 0 that row expects.
        json::Value bad = samples::configEntry("c.example", "client c");
        bad.erase("city_string");
        const QByteArray oneBad = samples::configBody(
            {samples::configEntry("a.example", "client a"), bad, samples::configEntry("b.example", "client b")});

        QTest::newRow("two") << 200 << two << json << 0 << false << 2 << "";
        // An empty list is a valid answer: 0 servers and no diagnostic. The rows where `data` is
        // null or absent also give 0 servers, but there a FormatException line is expected.
        QTest::newRow("empty data") << 200 << QByteArray(R"({"data": []})") << json << 0 << false << 0 << "";
        // For a status other than 200 the line quotes the answer's body, with wording that differs
        // from that of the format errors.
        QTest::newRow("server error") << 500 << QByteArray("boom") << QByteArray("text/plain") << 0 << false << 0
                                      << "Failed to fetch servers: boom";
        // With an empty body the line ends right after the colon and space. There is no star, so
        // that trailing space is part of the comparison.
        QTest::newRow("not found") << 404 << QByteArray() << json << 0 << false << 0 << "Failed to fetch servers: ";
        QTest::newRow("one bad element empties all")
            << 200 << oneBad << json << 0 << false << 0 << "Error fetch servers FormatException: *";
        QTest::newRow("data null") << 200 << QByteArray(R"({"data": null})") << json << 0 << false << 0
                                   << "Error fetch servers FormatException: *";
        QTest::newRow("no data") << 200 << QByteArray(R"({"servers": []})") << json << 0 << false << 0
                                 << "Error fetch servers FormatException: *";
        QTest::newRow("element not an object") << 200 << QByteArray(R"({"data": [5]})") << json << 0 << false << 0
                                               << "Error fetch servers FormatException: *";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>") << QByteArray("text/html") << 0 << false
                                  << 0 << "Error fetch servers FormatException: *";
        QTest::newRow("truncated") << 200 << two.left(two.size() / 2) << json << 0 << false << 0
                                   << "Error fetch servers FormatException: *";
        QTest::newRow("top-level list") << 200 << QByteArray("[]") << json << 0 << false << 0
                                        << "Error fetch servers FormatException: *";
        // The size limit cannot explain this refusal, since 400,000 bytes are well under 4 MiB.
        QTest::newRow("deeply nested") << 200 << deeplyNested(200'000) << json << 0 << false << 0
                                       << "Error fetch servers FormatException: *";
        // The bytes are the same as in the row "two", so the declared charset alone makes the
        // difference: a name that cannot be resolved is an error and does not fall back to UTF-8.
        QTest::newRow("unknown charset") << 200 << two << QByteArray("application/json; charset=x-klingon") << 0
                                         << false << 0 << "Error fetch servers FormatException: *";
        // The answer is held back for 10 s while testLimits allows a request 1 s, so the row ends
        // at the client's limit.
        QTest::newRow("too slow") << 200 << two << json << 10000 << false << 0
                                  << "Error fetch servers TimeoutException: *";
        // The pattern stops before the exception's name, so the row requires a reported failure
        // without fixing its kind.
        QTest::newRow("dropped") << 200 << two << json << 0 << true << 0 << "Error fetch servers *";
        // Leading spaces are legal JSON, so this body would parse to two servers. Its 5 MiB exceed
        // the 4 MiB limit, and that is what has to fail it.
        QTest::newRow("too large") << 200 << QByteArray(5 * 1024 * 1024, ' ') + two << json << 0 << false << 0
                                   << "Error fetch servers FormatException: *";
    }
    void fetchOpenVpnServers()
    {
        QFETCH(int, count);
        QFETCH(QString, line);
        backend->on("POST", configPath, fetchedAnswer());
        // The temporary ApiService lives until the end of the full expression, so it is still
        // there while await() waits for the result.
        const QList<VpnServer> servers =
            await(ApiService(backend->origin(), testLimits).fetchOpenVpnServers(QStringLiteral("TCP")));
        QCOMPARE(servers.size(), count);
        compareLines(lines, line);
    }

    void fetchOpenVpnServersSendsTheProtocol()
    {
        backend->on("POST", configPath, {.body = samples::configBody({samples::configEntry("a.example", "c")})});
        const QList<VpnServer> servers =
            await(ApiService(backend->origin()).fetchOpenVpnServers(QStringLiteral("UDP")));
        QCOMPARE(servers.size(), 1);
        QCOMPARE(servers.first().openvpnClientConfig, std::optional(QByteArrayLiteral("c")));
        const auto sent = backend->requestsTo(configPath);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QByteArray("POST"));
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
        // The comparison is byte for byte, so it also fixes the compact form without spaces and
        // the absence of further keys.
        QCOMPARE(sent.first().body, QByteArray(R"({"protocol":"UDP"})"));
        QVERIFY(sent.first().header("Authorization").isEmpty());
    }

    // The body is read in the charset the answer declares; JSON's own UTF-8 when it declares none.
    void bodyIsDecodedByItsCharset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("encoding");
        QTest::newRow("none declared") << QByteArray("application/json") << QByteArray("UTF-8");
        QTest::newRow("utf-8") << QByteArray("application/json; charset=UTF-8") << QByteArray("UTF-8");
        QTest::newRow("latin-1") << QByteArray("application/json; charset=iso-8859-1") << QByteArray("ISO-8859-1");
        // Combines three spellings a parser of the header has to cope with: no space after the
        // semicolon, a quoted value and a lower-case name.
        QTest::newRow("quoted utf-16") << QByteArray(R"(application/json;charset="utf-16le")")
                                       << QByteArray("UTF-16LE");
    }
    void bodyIsDecodedByItsCharset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, encoding);
        // The "ü" makes a wrong decoder visible: it is the two bytes C3 BC in UTF-8 but the single
        // byte FC in ISO-8859-1. The replacement is made on decoded text, before the row's
        // encoding is applied.
        const QString body = QString::fromUtf8(samples::configBody({samples::configEntry("z.example", "c")}))
                                 .replace(QStringLiteral("Amsterdam"), QStringLiteral("Zürich"));
        QStringEncoder encoder(encoding.constData());
        // An encoder for an unsupported name is invalid, and stopping here keeps that apart from a
        // failure of the client.
        QVERIFY(encoder.isValid());
        backend->on("POST", configPath, {.body = encoder.encode(body), .contentType = contentType});
        const QList<VpnServer> servers =
            await(ApiService(backend->origin()).fetchOpenVpnServers(QStringLiteral("UDP")));
        // Checked before the size, so that a failing row shows the logged reason and not just a
        // wrong count.
        QCOMPARE(lines, QStringList());
        QCOMPARE(servers.size(), 1);
        QCOMPARE(servers.first().city, QStringLiteral("Zürich"));
    }

    void fetchAllServers_data()
    {
        addAnswerColumns();
        const QByteArray json = "application/json";
        // Of the six elements the two objects stay, while 5, "x", null and [] are dropped without
        // a diagnostic. This is unlike fetchOpenVpnServers(), where one bad element empties the
        // whole result.
        QTest::newRow("objects kept, others dropped")
            << 200 << QByteArray(R"({"servers": [{"domain": "a"}, 5, "x", null, [], {"domain": "b"}]})") << json << 0
            << false << 2 << "";
        // A missing `servers` key, like the null in the next row, counts as an empty list and logs
        // nothing. Only a present value of another type, such as the object further down, is an
        // error.
        QTest::newRow("no servers key") << 200 << QByteArray(R"({"data": [{"domain": "a"}]})") << json << 0 << false
                                        << 0 << "";
        QTest::newRow("servers null") << 200 << QByteArray(R"({"servers": null})") << json << 0 << false << 0 << "";
        QTest::newRow("servers an object") << 200 << QByteArray(R"({"servers": {"domain": "a"}})") << json << 0 << false
                                           << 0 << "QuindleVPN: fetchAllServers error: FormatException: *";
        QTest::newRow("unavailable") << 503 << QByteArray(R"({"servers": []})") << json << 0 << false << 0
                                     << "QuindleVPN: fetchAllServers non-200 503";
        QTest::newRow("not JSON") << 200 << QByteArray("servers") << json << 0 << false << 0
                                  << "QuindleVPN: fetchAllServers error: FormatException: *";
        QTest::newRow("top-level list") << 200 << QByteArray(R"([{"domain": "a"}])") << json << 0 << false << 0
                                        << "QuindleVPN: fetchAllServers error: FormatException: *";
        // Turned away before its tree is built: one element too deep for any list spoils the whole answer.
        QTest::newRow("deeply nested element")
            << 200 << QByteArray(R"({"servers": [{"domain": "a", "x": )") + deeplyNested(200'000) + "}, {}]}" << json
            << 0 << false << 0 << "QuindleVPN: fetchAllServers error: FormatException: The data is nested too deeply";
        QTest::newRow("too slow") << 200 << QByteArray(R"({"servers": []})") << json << 10000 << false << 0
                                  << "QuindleVPN: fetchAllServers error: TimeoutException: *";
        QTest::newRow("dropped") << 200 << QByteArray() << json << 0 << true << 0
                                 << "QuindleVPN: fetchAllServers error: *";
        // The trailing "{}" alone would give an empty list with no line, so the expected
        // FormatException can only come from the size.
        QTest::newRow("too large") << 200 << QByteArray(5 * 1024 * 1024, ' ') + "{}" << json << 0 << false << 0
                                   << "QuindleVPN: fetchAllServers error: FormatException: *";
    }
    void fetchAllServers()
    {
        QFETCH(int, count);
        QFETCH(QString, line);
        backend->on("GET", serversPath, fetchedAnswer());
        const auto servers = await(ApiService(backend->origin(), testLimits).fetchAllServers());
        QCOMPARE(int(servers.size()), count);
        compareLines(lines, line);
        // Qt retries a GET once when the connection closes unanswered.
        const auto sent = backend->requestsTo(serversPath);
        // Because of that retry the number of requests is left open, and only the first one is
        // examined.
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.first().method, QByteArray("GET"));
        QVERIFY(sent.first().body.isEmpty());
    }

    void untrustedCertificateGivesAnEmptyList()
    {
        // Stands first so that the test is skipped before a TLS backend is created on a system
        // that cannot serve one.
        QUINDLE_SKIP_UNLESS_TLS_SERVES();
        test::FakeBackend secure(test::FakeBackend::Mode::Tls);
        QVERIFY(secure.start());
        // This body would yield one server over an accepted connection, so an empty result shows
        // that the answer was not used.
        secure.on("GET", serversPath, {.body = R"({"servers": [{"domain": "a"}]})"});
        QCOMPARE(await(ApiService(secure.origin()).fetchAllServers()).size(), std::size_t(0));
        compareLines(lines, QStringLiteral("QuindleVPN: fetchAllServers error: HandshakeException: *"));
    }
};

// Gives the tests a QCoreApplication, whose event loop the network code needs, without any GUI.
// The .moc include that follows is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ApiServiceTest)
#include "tst_apiservice.moc"
