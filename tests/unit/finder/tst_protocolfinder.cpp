/*
 * Runs the finder's HTTP probe against a local fake backend and checks which answers count as
 * being online. init() starts a fresh backend for each test and points the deployment's probe URL
 * at it, so ProtocolFinder reaches the scripted answers without being given an address. The get204
 * tests judge a single probe, and onlineTest judges the retry loop by counting the requests that
 * arrived. Answers have to be scripted before the probe is awaited.
 */
#include "FakeBackend.h"
#include "TestSupport.h"
#include "app/DeploymentSettings.h"
#include "finder/ProtocolFinder.h"

#include <QTest>

using namespace quindle;

Q_DECLARE_METATYPE(quindle::test::ScriptedResponse)
using namespace std::chrono_literals;
using test::await;
using test::ScriptedResponse;

namespace {

const QString probePath = QStringLiteral("/generate_204");

ScriptedResponse status(int code)
{
    return {.status = code, .contentType = QByteArrayLiteral("text/plain")};
}

// Short limits, so that a stalled answer is cut quickly.
ProbeTimings shortTimings()
{
    return {.stages = {.connect = 1'000ms, .open = 1'000ms, .head = 300ms, .body = 300ms},
            .retryWindow = 200ms,
            .retryPause = 20ms};
}

} // namespace

class ProtocolFinderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeBackend> backend;
    std::unique_ptr<DeploymentOverride> deploymentOverride;

private Q_SLOTS:
    void init()
    {
        backend = std::make_unique<test::FakeBackend>();
        QVERIFY(backend->start());
        DeploymentSettings settings = compiledDeployment();
        settings.probeUrl = backend->url(probePath).toString();
        deploymentOverride = std::make_unique<DeploymentOverride>(settings);
    }
    void cleanup()
    {
        // The override goes first, so the deployment stops pointing at the backend before that is
        // destroyed.
        deploymentOverride.reset();
        backend.reset();
    }

    void get204_data()
    {
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<bool>("online");
        QTest::newRow("204") << status(204) << true;
        QTest::newRow("200 with an empty body") << status(200) << false;
        QTest::newRow("a portal's redirect to a 204")
            << ScriptedResponse{.status = 302, .headers = {{"Location", "/elsewhere_204"}}} << false;
        QTest::newRow("503") << status(503) << false;
        QTest::newRow("dropped connection") << ScriptedResponse{.drop = true} << false;
        // The delay outlasts the four stage limits of shortTimings() even added up (1 + 1 + 0.3 +
        // 0.3 = 2.6 s), so the probe gives up before this 204 arrives.
        QTest::newRow("204 too late") << ScriptedResponse{.status = 204, .delay = 3s} << false;
    }
    void get204()
    {
        QFETCH(ScriptedResponse, answer);
        QFETCH(bool, online);
        backend->on("GET", probePath, answer);
        // The redirect's target would answer 204, so a probe that followed the redirect would
        // wrongly report online and fail that row.
        backend->on("GET", QStringLiteral("/elsewhere_204"), status(204));

        QCOMPARE(await(ProtocolFinder::_get204(shortTimings())), online);
        // Qt may resend a GET once over a dropped connection; a redirect is never followed.
        QVERIFY(!backend->requestsTo(probePath).isEmpty());
        QCOMPARE(backend->requestsTo(QStringLiteral("/elsewhere_204")).size(), 0);
    }

    void get204WithNobodyListening()
    {
        // The probe URL still names the stopped backend's address, so the connection itself fails
        // instead of an answer being judged.
        backend->stop();
        QCOMPARE(await(ProtocolFinder::_get204(shortTimings())), false);
    }

    void onlineTest_data()
    {
        QTest::addColumn<QList<int>>("statuses"); // answered in turn, the last one repeating
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("minProbes");
        QTest::addColumn<int>("maxProbes");
        QTest::newRow("first probe answers") << QList<int>{204} << true << 1 << 1;
        // A 503 and a 200 both count as failures, so exactly three requests show that probing goes
        // on past them and ends at the first 204.
        QTest::newRow("third probe answers") << QList<int>{503, 200, 204} << true << 3 << 3;
        // Two probes prove a retry. With a 20 ms pause in a 200 ms window about ten fit, so 100 is
        // a loose bound against a loop without pauses.
        QTest::newRow("never answers 204 within the window") << QList<int>{503} << false << 2 << 100;
    }
    void onlineTest()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(bool, online);
        QFETCH(int, minProbes);
        QFETCH(int, maxProbes);
        QList<ScriptedResponse> answers;
        for (int code : statuses)
            answers << status(code);
        backend->onSequence("GET", probePath, answers);
        ProbeTimings timings = shortTimings();
        // Wide enough for three probes on a busy machine; the failing case keeps its short window.
        if (online)
            timings.retryWindow = 10s;

        QCOMPARE(await(ProtocolFinder::onlineTest(timings)), online);
        const qsizetype probes = backend->requestsTo(probePath).size();
        QVERIFY2(probes >= minProbes && probes <= maxProbes, QByteArray::number(probes).constData());
    }
};

QTEST_GUILESS_MAIN(ProtocolFinderTest)
#include "tst_protocolfinder.moc"
