/*
 * Drives a LocalHttpServer through raw socket clients and checks what comes back on the wire, how
 * often the handler ran and how many connections stay open. init() gives each test row a fresh
 * server whose handler echoes the body, or parks at the gate for "/wait"; cleanup() destroys the
 * server before it opens the gate. Client, server and handlers share the test's event loop, so a
 * test has to wait for a state, with waitForClosed() or QTRY_COMPARE, before it relies on it. Many
 * tests end by serving one more client, to show that the server outlived the case.
 */
#include "core/Async.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "core/LocalHttpServer.h"
#include "core/SignalWait.h"

#include "RawSocketClient.h"

#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

using namespace quindle;
using quindle::test::RawSocketClient;
using namespace std::chrono_literals;

// Lets a Handler be a column of the table in answersHandlerOutcomes_data(). The macro has to stand
// outside any namespace, hence the full name.
Q_DECLARE_METATYPE(quindle::LocalHttpServer::Handler)

namespace {

// Holds handlers back until the test lets them go on.
class Gate : public QObject {
    Q_OBJECT
public:
    // Releases the handlers waiting at this moment, all of them at once. The signal is not
    // remembered: a handler that arrives later waits for the next call.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

LocalHttpResponse answer(int status, const QByteArray& body = {})
{
    LocalHttpResponse response;
    response.status = status;
    response.body = body;
    return response;
}

QByteArray get(const QByteArray& path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

} // namespace

class TstLocalHttpServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void answersWithDecodedRequestParts();
    void refusesMalformedRequests_data();
    void refusesMalformedRequests();
    void dropsStalledClients_data();
    void dropsStalledClients();
    void survivesClientsLeavingEarly_data();
    void survivesClientsLeavingEarly();
    void answersHandlerOutcomes_data();
    void answersHandlerOutcomes();
    void keepsServingOthersWhileOneWaits();
    void closeDropsEveryConnection();
    void makesRoomAtTheLimit();
    void answersExpectContinue();

private:
    // A client connected to the server; the test fails when it cannot connect.
    std::unique_ptr<RawSocketClient> connectClient();
    void verifyServesAnother();

    std::unique_ptr<LocalHttpServer> _server;
    // Belongs to the fixture and not to the server, so handlers can still wait on it after _server
    // is gone.
    Gate _gate;
    // Counts requests that reached the handler set in init(), before any wait, so a test can tell
    // that a request is parked. Handlers set by a test itself do not count here.
    int _handled = 0;
    LocalHttpRequest _lastRequest;
};

void TstLocalHttpServer::init()
{
    _handled = 0;
    _lastRequest = {};
    _server = std::make_unique<LocalHttpServer>();
    // Echoes the body; "/wait" holds until the gate opens.
    _server->setHandler([this](LocalHttpRequest request) -> QCoro::Task<std::optional<LocalHttpResponse>> {
        ++_handled;
        _lastRequest = request;
        if (request.path == QLatin1String("/wait"))
            co_await signalOf(&_gate, &Gate::opened);
        // Past the await only request may be used, which lives in the coroutine's own frame.
        // Captures stay in the lambda object, which may be gone with the server when cleanup()
        // opens the gate, so this must not be touched here.
        co_return answer(200, "echo:" + request.body);
    });
    QVERIFY(_server->listen());
    QVERIFY(_server->port() != 0);
}

void TstLocalHttpServer::cleanup()
{
    _server.reset();
    // Let handlers still parked at the gate run out against a server that is gone.
    _gate.open();
}

std::unique_ptr<RawSocketClient> TstLocalHttpServer::connectClient()
{
    auto client = std::make_unique<RawSocketClient>();
    // QVERIFY does not fit here, as it leaves the function with a plain return and this one
    // returns a pointer. qFail() records the failure and the client is still handed back, so
    // callers get an unconnected client and not a null one.
    if (!client->connectTo(_server->port()))
        QTest::qFail("could not connect to the server", __FILE__, __LINE__);
    return client;
}

void TstLocalHttpServer::verifyServesAnother()
{
    // Compared with the count before, so the check also works after a test that has already had
    // requests handled. It needs the echo handler from init() to be in place.
    const int handledBefore = _handled;
    auto client = connectClient();
    client->send(get("/another"));
    QVERIFY(client->waitForClosed());
    QCOMPARE(client->status(), 200);
    QCOMPARE(_handled, handledBefore + 1);
}

void TstLocalHttpServer::answersWithDecodedRequestParts()
{
    QStringList diagnostics;
    DiagnosticCapture capture([&](const QString& line) { diagnostics.append(line); });
    _server->setHandler([this](LocalHttpRequest request) -> QCoro::Task<std::optional<LocalHttpResponse>> {
        _lastRequest = request;
        co_return LocalHttpResponse{
            .status = 201,
            .contentType = "application/json",
            .body = "{}",
            .headers = {{"X-Reply", "yes"}, {"X-Split", "a\r\nSet-Cookie: stolen=1"}, {"Content-Length", "999"}}};
    });
    auto client = connectClient();
    // The request arrives in pieces, the body split across writes.
    client->send("POST /a%20b/c%2Fd?x=1&y=h%C3%A9llo%26more&empty= HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    // Runs the event loop for a moment so that this piece can go out before the next is written.
    // The 11 bytes announced are "hello" and " world", 5 and 6.
    QTest::qWait(1);
    client->send("X-Custom:   Value \r\nContent-Length: 11\r\n\r\nhello");
    QTest::qWait(1);
    client->send(" world");
    QVERIFY(client->waitForClosed());

    QCOMPARE(_lastRequest.method, QByteArray("POST"));
    QCOMPARE(_lastRequest.target, QByteArray("/a%20b/c%2Fd?x=1&y=h%C3%A9llo%26more&empty="));
    // The path is fully decoded, so %2F becomes a slash like any other; target keeps the bytes as
    // sent for whoever must tell them apart.
    QCOMPARE(_lastRequest.path, QStringLiteral("/a b/c/d"));
    QCOMPARE(_lastRequest.query.queryItemValue(QStringLiteral("x")), QStringLiteral("1"));
    // The encoded & must stay inside the value of y and not start a new item, so splitting has to
    // come before decoding.
    QCOMPARE(_lastRequest.query.queryItemValue(QStringLiteral("y"), QUrl::FullyDecoded), QStringLiteral("héllo&more"));
    QVERIFY(_lastRequest.query.hasQueryItem(QStringLiteral("empty")));
    QCOMPARE(_lastRequest.header("x-custom"), QByteArray("Value"));
    QCOMPARE(_lastRequest.body, QByteArray("hello world"));

    QCOMPARE(client->status(), 201);
    QCOMPARE(client->header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(client->header("Content-Length"), QByteArray("2"));
    QCOMPARE(client->header("Connection"), QByteArray("close"));
    QCOMPARE(client->header("X-Reply"), QByteArray("yes"));
    QCOMPARE(client->body(), QByteArray("{}"));
    // A header value with a line break must not become a header of its own.
    QVERIFY(!client->received().contains("Set-Cookie"));
    QVERIFY(!client->received().contains("999"));
    // One line in all, although both X-Split and Content-Length were given values that must not go
    // out.
    QCOMPARE(diagnostics.size(), 1);
}

void TstLocalHttpServer::refusesMalformedRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    const QByteArray host = "Host: 127.0.0.1\r\n";
    const QByteArray longValue(2000, 'a');
    QTest::newRow("garbage request line") << QByteArray("HELLO\r\n\r\n") << 400;
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << 400;
    QTest::newRow("doubled space") << QByteArray("GET  / HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("method not a token") << QByteArray("G(T / HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("absolute target") << QByteArray("GET http://evil/ HTTP/1.1\r\n\r\n") << 400;
    // The z also ends the escape: a hex digit after \x01 would be read as part of it.
    QTest::newRow("control byte in target") << QByteArray("GET /a\x01z HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("unknown major version") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505;
    QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n") << 400;
    QTest::newRow("space before colon") << QByteArray("GET / HTTP/1.1\r\nHost : x\r\n\r\n") << 400;
    QTest::newRow("folded header") << "GET / HTTP/1.1\r\n" + host + "X-A: a\r\n b\r\n\r\n" << 400;
    // The head still ends in an empty line with CRLF, so the server sees it as finished and has to
    // refuse it for the first line's ending.
    QTest::newRow("bare LF") << "GET / HTTP/1.1\n" + host + "\r\n" << 400;
    QTest::newRow("length not a number") << "POST / HTTP/1.1\r\n" + host + "Content-Length: 1e3\r\n\r\n" << 400;
    QTest::newRow("negative length") << "POST / HTTP/1.1\r\n" + host + "Content-Length: -1\r\n\r\n" << 400;
    QTest::newRow("disagreeing lengths") << "POST / HTTP/1.1\r\n" + host +
                                                "Content-Length: 5\r\nContent-Length: 6\r\n\r\nabcdef"
                                         << 400;
    QTest::newRow("chunked body") << "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
                                  << 411;
    // One byte over the maxBodyBytes of 100 set in the test. No body follows, so the refusal has
    // to come from the announced length alone.
    QTest::newRow("body over the limit") << "POST / HTTP/1.1\r\n" + host + "Content-Length: 101\r\n\r\n" << 413;
    QTest::newRow("head over the limit") << "GET / HTTP/1.1\r\nX-Long: " + longValue + "\r\n\r\n" << 431;
    // No empty line ever comes, so the limit of 1024 has to be applied to the bytes received so
    // far and not only to a finished head.
    QTest::newRow("head that never ends") << "GET / HTTP/1.1\r\nX-Long: " + longValue << 431;
}

void TstLocalHttpServer::refusesMalformedRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    LocalHttpServer::Limits limits;
    limits.maxHeaderBytes = 1024;
    limits.maxBodyBytes = 100;
    _server->setLimits(limits);

    auto client = connectClient();
    client->send(request);
    QVERIFY2(client->waitForClosed(), "the server must close after refusing");
    QCOMPARE(client->status(), status);
    QCOMPARE(client->header("Connection"), QByteArray("close"));
    QCOMPARE(client->header("Content-Length").toLongLong(), client->body().size());
    QVERIFY(!client->header("Content-Type").isEmpty());
    // Has to come before verifyServesAnother(), which raises the count itself.
    QCOMPARE(_handled, 0);
    verifyServesAnother();
}

void TstLocalHttpServer::dropsStalledClients_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("trickles");
    QTest::newRow("sends nothing") << QByteArray() << false;
    QTest::newRow("stops inside the head") << QByteArray("GET / HTTP/1.1\r\nHo") << false;
    QTest::newRow("stops inside the body") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc") << false;
    // One byte now and then keeps a connection from ever being idle; its request must still end.
    QTest::newRow("trickles inside the head") << QByteArray("GET / HTTP/1.1\r\nX-Slow: ") << true;
    QTest::newRow("trickles inside the body")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 100000\r\n\r\n") << true;
}

void TstLocalHttpServer::dropsStalledClients()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, trickles);
    LocalHttpServer::Limits limits;
    // The limit not under test is set to an hour, so only the other can end the connection. A
    // trickling client sends a byte every 20 ms, about ten within the 200 ms allowed: too few to
    // finish the request or to reach a size limit.
    limits.idleLimit = trickles ? 1h : 100ms;
    limits.requestLimit = trickles ? 200ms : 1h;
    _server->setLimits(limits);

    auto client = connectClient();
    client->send(sent);
    QTimer trickle;
    connect(&trickle, &QTimer::timeout, client.get(), [&client] { client->send("a"); });
    if (trickles)
        trickle.start(20ms);
    QVERIFY(client->waitForClosed());
    QCOMPARE(client->received(), QByteArray());
    QCOMPARE(_handled, 0);
    QCOMPARE(_server->openConnections(), 0);
}

void TstLocalHttpServer::survivesClientsLeavingEarly_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("handledBeforeLeaving");
    QTest::newRow("inside the head") << QByteArray("GET / HTTP/1.1\r\nHo") << 0;
    QTest::newRow("inside the body") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc") << 0;
    QTest::newRow("while the handler awaits") << get("/wait") << 1;
}

void TstLocalHttpServer::survivesClientsLeavingEarly()
{
    QFETCH(QByteArray, sent);
    QFETCH(int, handledBeforeLeaving);

    auto client = connectClient();
    client->send(sent);
    // Leaving before the server has taken the connection would test nothing, so both the
    // connection and, for "/wait", the parked handler are awaited first.
    QTRY_COMPARE(_server->openConnections(), 1);
    QTRY_COMPARE(_handled, handledBeforeLeaving);
    client->abort();
    // The place is given back as soon as the client leaves, while the handler is still parked.
    QTRY_COMPARE(_server->openConnections(), 0);
    // The parked handler finishes after its connection is gone.
    _gate.open();
    verifyServesAnother();
}

void TstLocalHttpServer::answersHandlerOutcomes_data()
{
    using Response = QCoro::Task<std::optional<LocalHttpResponse>>;
    QTest::addColumn<LocalHttpServer::Handler>("handler");
    QTest::addColumn<int>("status"); // 0: dropped without an answer

    QTest::newRow("throws a failure") << LocalHttpServer::Handler([](LocalHttpRequest) -> Response {
        throw Failure(QStringLiteral("broken"));
        // Never reached, but it makes the lambda a coroutine. Without it the failure would be
        // thrown by the call itself and not come out of the task; the next row needs none because
        // it awaits.
        co_return std::nullopt;
    }) << 500;
    QTest::newRow("throws after awaiting") << LocalHttpServer::Handler([](LocalHttpRequest) -> Response {
        co_await sleepFor(1ms);
        throw std::runtime_error("broken later");
    }) << 500;
    QTest::newRow("answers nothing") << LocalHttpServer::Handler([](LocalHttpRequest) -> Response {
        co_return std::nullopt;
    }) << 0;
    QTest::newRow("answers nothing after awaiting") << LocalHttpServer::Handler([](LocalHttpRequest) -> Response {
        co_await sleepFor(1ms);
        co_return std::nullopt;
    }) << 0;
    QTest::newRow("impossible status") << LocalHttpServer::Handler([](LocalHttpRequest) -> Response {
        co_return answer(42);
    }) << 500;
    QTest::newRow("no handler") << LocalHttpServer::Handler() << 404;
}

void TstLocalHttpServer::answersHandlerOutcomes()
{
    QFETCH(LocalHttpServer::Handler, handler);
    QFETCH(int, status);
    QStringList diagnostics;
    DiagnosticCapture capture([&](const QString& line) { diagnostics.append(line); });
    _server->setHandler(handler);

    auto client = connectClient();
    client->send(get("/"));
    QVERIFY(client->waitForClosed());
    QCOMPARE(client->status(), status);
    // Makes sure that a status of 0 means an empty reply and not one whose status line could not
    // be read.
    if (status == 0)
        QCOMPARE(client->received(), QByteArray());
    QCOMPARE(_server->openConnections(), 0);
}

void TstLocalHttpServer::keepsServingOthersWhileOneWaits()
{
    auto waiting = connectClient();
    waiting->send(get("/wait"));
    auto silent = connectClient();
    // The request must be parked before the next client comes, or the test would not show that a
    // waiting handler leaves room for others.
    QTRY_COMPARE(_handled, 1);

    verifyServesAnother();
    QVERIFY(!waiting->isClosed());
    QVERIFY(!silent->isClosed());

    _gate.open();
    QVERIFY(waiting->waitForClosed());
    QCOMPARE(waiting->status(), 200);
}

void TstLocalHttpServer::closeDropsEveryConnection()
{
    auto waiting = connectClient();
    waiting->send(get("/wait"));
    auto silent = connectClient();
    QTRY_COMPARE(_handled, 1);
    QTRY_COMPARE(_server->openConnections(), 2);

    _server->close();
    QVERIFY(!_server->isListening());
    QVERIFY(waiting->waitForClosed());
    QVERIFY(silent->waitForClosed());
    QCOMPARE(waiting->received(), QByteArray());
    // The handler resumes after close() has dropped its connection, and its answer has nowhere to
    // go.
    _gate.open();
    QTRY_COMPARE(_server->openConnections(), 0);

    RawSocketClient late;
    QVERIFY(!late.connectTo(_server->port(), 1s));
}

void TstLocalHttpServer::makesRoomAtTheLimit()
{
    LocalHttpServer::Limits limits;
    limits.maxConnections = 2;
    _server->setLimits(limits);
    auto answering = connectClient();
    answering->send(get("/wait"));
    // The first request must be in its handler before others connect. Until then it counts as
    // still being sent and, as the oldest, would be the one to lose its place.
    QTRY_COMPARE(_handled, 1);
    auto idle = connectClient();
    QTRY_COMPARE(_server->openConnections(), 2);

    // A newcomer takes the place of the oldest connection still sending its request, never of one
    // being answered.
    auto newcomer = connectClient();
    QVERIFY(idle->waitForClosed());
    QCOMPARE(idle->received(), QByteArray());
    QVERIFY(!answering->isClosed());
    newcomer->send(get("/wait"));
    // With the newcomer also in its handler, both of the two places are held by requests being
    // answered, so there is nothing left to drop for the next client.
    QTRY_COMPARE(_handled, 2);

    // Every place is taken by a request being answered: the system accepts the next connection and
    // the server hangs up at once, so it may never look connected here.
    RawSocketClient refused;
    refused.connectTo(_server->port());
    QVERIFY(refused.waitForClosed());
    QCOMPARE(refused.received(), QByteArray());

    _gate.open();
    QVERIFY(answering->waitForClosed());
    QVERIFY(newcomer->waitForClosed());
    QCOMPARE(answering->status(), 200);
    QCOMPARE(newcomer->status(), 200);
    QTRY_COMPARE(_server->openConnections(), 0);
    verifyServesAnother();
}

void TstLocalHttpServer::answersExpectContinue()
{
    auto client = connectClient();
    client->send("PUT /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
    // The body is held back until the interim answer arrives, so the server has to send it on the
    // head alone, before the handler runs. The status checked below is that of the final answer.
    QVERIFY(client->waitForReceived("HTTP/1.1 100 Continue\r\n\r\n"));
    QCOMPARE(_handled, 0);
    client->send("12345");
    QVERIFY(client->waitForClosed());
    QCOMPARE(client->status(), 200);
    QCOMPARE(client->body(), QByteArray("echo:12345"));
}

QTEST_GUILESS_MAIN(TstLocalHttpServer)
#include "tst_localhttpserver.moc"
