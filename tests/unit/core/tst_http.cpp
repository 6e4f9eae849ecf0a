/*
 * Checks the HTTP client from both ends: sendHttp against servers on the local host, and
 * HttpResponseReader fed with raw bytes. FakeBackend serves the tests that need routes, recorded
 * requests or TLS, while a bare QTcpServer serves those that need exact bytes or silence. An HTTP
 * status of any kind comes back as a response; everything else surfaces as a typed failure, which
 * the tests tell apart with test::holds. Servers are local to each test, so the one process-wide
 * state touched is Qt's default TLS configuration, which aRequestIsSentOnce changes and puts back.
 */
#include "FakeBackend.h"
#include "TestSupport.h"
#include "core/Failure.h"
#include "core/Http.h"

#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace quindle;
using namespace std::chrono_literals;

class HttpTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A 422 must come back as an ordinary response with its body and headers, since callers read
    // the server's message from it. The route is registered without a query while the request
    // carries one, and the request is still found under the bare path.
    void sendsTheRequestAndReturnsAnyStatus()
    {
        test::FakeBackend backend;
        QVERIFY(backend.start());
        backend.on("POST", QStringLiteral("/api/echo"),
                   {.status = 422, .body = R"({"message":"no"})", .headers = {{"X-Trace", "7"}}});

        HttpRequest request;
        request.method = "POST";
        request.url = backend.url(QStringLiteral("/api/echo?x=1"));
        request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
        // The keys are out of alphabetical order, so a body that was parsed and written again with
        // sorted keys would fail the comparison below.
        request.body = R"({"b":2,"a":1})";
        request.connectionClose = true;
        const HttpResponse response = test::await(sendHttp(request));

        QCOMPARE(response.status, 422);
        QCOMPARE(response.body, QByteArray(R"({"message":"no"})"));
        // The header was set as X-Trace and is looked up in lower case: names match whatever their
        // case.
        QCOMPARE(response.header("x-trace"), QByteArray("7"));
        const auto sent = backend.requestsTo(QStringLiteral("/api/echo"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].body, request.body);
        QCOMPARE(sent[0].header("connection").toLower(), QByteArray("close"));
        QCOMPARE(sent[0].header("accept"), QByteArray("application/json"));
    }

    // Each way of failing needs its own type, because callers can only tell a slow server from a
    // lost connection or an oversized answer by the type they catch.
    void failureKinds()
    {
        test::FakeBackend slow;
        QVERIFY(slow.start());
        // The answer comes after 2 s and the request below allows 100 ms, so the deadline passes
        // first.
        slow.on("GET", QStringLiteral("/slow"), {.body = "late", .delay = 2s});
        slow.on("GET", QStringLiteral("/dropped"), {.drop = true});
        slow.on("GET", QStringLiteral("/huge"), {.body = QByteArray(64 * 1024, 'x')});

        HttpRequest late;
        late.url = slow.url(QStringLiteral("/slow"));
        late.deadline = 100ms;
        QVERIFY(test::holds<TimeoutFailure>(test::failureOf(sendHttp(late))));

        HttpRequest dropped;
        dropped.url = slow.url(QStringLiteral("/dropped"));
        const auto droppedFailure = test::failureOf(sendHttp(dropped));
        QVERIFY(droppedFailure);
        // Here it only matters that a dropped connection isn't taken for a timeout;
        // aRequestIsSentOnce pins down the exact type.
        QVERIFY(!test::holds<TimeoutFailure>(droppedFailure));

        HttpRequest huge;
        huge.url = slow.url(QStringLiteral("/huge"));
        // The body is 64 KiB against a limit of 1 KiB. Going over the limit fails the call instead
        // of returning the first 1024 bytes.
        huge.maxBodyBytes = 1024;
        QVERIFY(test::holds<FormatFailure>(test::failureOf(sendHttp(huge))));

        // A port that nobody listens on any more.
        QTcpServer closed;
        // Listening without a port number lets the system choose a free one. The port has to be
        // read before close(), since a closed server reports 0.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        HttpRequest refused;
        refused.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        QVERIFY(test::holds<SocketFailure>(test::failureOf(sendHttp(refused))));
    }

    void refusesAnUntrustedCertificate()
    {
        QUINDLE_SKIP_UNLESS_TLS_SERVES();
        test::FakeBackend selfSigned(test::FakeBackend::Mode::Tls);
        QVERIFY(selfSigned.start());
        selfSigned.on("GET", QStringLiteral("/"), {.body = "never trusted"});
        // The backend's certificate isn't added to the trusted ones here, as aRequestIsSentOnce
        // does, so the handshake itself has to fail and the route's answer is never delivered.
        HttpRequest untrusted;
        untrusted.url = selfSigned.url(QStringLiteral("/"));
        QVERIFY(test::holds<TlsFailure>(test::failureOf(sendHttp(untrusted))));
    }

    // A connection that ends inside the answer's body is a network failure, not an answer with half
    // a body, whatever its status said.
    void answerCutOffAfterItsHead()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::pendingConnectionAvailable, this, [&server] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // The head promises 100 bytes and 9 follow. disconnectFromHost sends what is
                    // still buffered before it closes, so the client does see the 200 and the
                    // start of the body.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"data\":[");
                    socket->disconnectFromHost();
                });
        });
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
        request.deadline = 5s;
        QVERIFY(test::holds<SocketFailure>(test::failureOf(sendHttp(request))));
    }

    // A server that reads the request and closes without a word may have acted on it: the request is
    // never sent again, and the call fails as a lost connection. The rows are the account and server
    // requests as their clients send them, over plain HTTP and TLS.
    void aRequestIsSentOnce_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("tls");
        const QByteArray json = R"({"email":"a@example.com","client":"desktop"})";
        // Seven requests, each once plain and once over TLS, give 14 rows; the suffix keeps their
        // names distinct.
        for (const bool tls : {false, true}) {
            const char* suffix = tls ? ", TLS" : "";
            QTest::addRow("e-mail code start%s", suffix)
                << QByteArray("POST") << QStringLiteral("/otp/start") << json << tls;
            QTest::addRow("e-mail code check%s", suffix)
                << QByteArray("POST") << QStringLiteral("/otp/verify") << json << tls;
            QTest::addRow("code exchange%s", suffix)
                << QByteArray("POST") << QStringLiteral("/api/auth/device/exchange") << json << tls;
            QTest::addRow("membership%s", suffix)
                << QByteArray("GET") << QStringLiteral("/api/me/membership") << QByteArray() << tls;
            QTest::addRow("account deletion%s", suffix)
                << QByteArray("DELETE") << QStringLiteral("/api/me") << QByteArray() << tls;
            QTest::addRow("server list%s", suffix)
                << QByteArray("GET") << QStringLiteral("/servers") << QByteArray() << tls;
            QTest::addRow("configurations%s", suffix) << QByteArray("POST") << QStringLiteral("/servers/config")
                                                      << QByteArray(R"({"protocol":"UDP"})") << tls;
        }
    }
    void aRequestIsSentOnce()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, tls);
        // Only the TLS rows depend on this; the plain ones run everywhere.
        if (tls)
            QUINDLE_SKIP_UNLESS_TLS_SERVES();
        test::FakeBackend backend(tls ? test::FakeBackend::Mode::Tls : test::FakeBackend::Mode::Plain);
        QVERIFY(backend.start());
        backend.on(method, path, {.drop = true});
        // The default configuration belongs to the whole process, and a failing QVERIFY returns
        // from the middle of the test. The guard restores it on every way out; otherwise later
        // tests would go on trusting this backend's certificate.
        const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(previous); });
        if (tls) {
            // With the backend's own certificate trusted the handshake succeeds, so the request is
            // really delivered and it is the drop, not a TlsFailure, that ends it.
            QSslConfiguration trusting = previous;
            trusting.addCaCertificate(backend.certificate());
            QSslConfiguration::setDefaultConfiguration(trusting);
        }

        HttpRequest request;
        request.method = method;
        request.url = backend.url(path);
        request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
        request.body = body;
        request.connectionClose = true;
        const auto failure = test::failureOf(sendHttp(request));
        QVERIFY(test::holds<SocketFailure>(failure));
        // Anything sent again would be on its way by now: Qt's own client sends its second copy before
        // it reports the first one lost.
        QCoreApplication::processEvents();
        // One arrival is the point of the test: a second copy could start another e-mail code or
        // repeat a deletion. Comparing method and body also shows that the one copy arrived whole.
        const auto arrived = backend.requestsTo(path);
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.first().method, method);
        QCOMPARE(arrived.first().body, body);
    }

    // The answer as servers really send it: in pieces, with a length, chunked, or up to the end.
    void readsTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << 200
                                << QByteArray("hello");
        // The chunks hold 5 bytes and 1 byte, which join to "hello!". The extension after the
        // semicolon and the X-Sum trailer must not end up in the body.
        QTest::newRow("chunked, with an extension and a trailer")
            << QByteArray("HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "5;x=y\r\nhello\r\n1\r\n!\r\n0\r\nX-Sum: 1\r\n\r\n")
            << 201 << QByteArray("hello!");
        // With neither a length nor chunks, nothing in the bytes marks the end; only the close of
        // the connection completes this answer.
        QTest::newRow("up to the end of the connection")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\nall of it") << 200 << QByteArray("all of it");
        // The 100 answer has a head of its own and must be passed over: the status reported is the
        // 404 that follows it.
        QTest::newRow("interim answer first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno") << 404
            << QByteArray("no");
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << 204 << QByteArray();
        QTest::newRow("bare line feeds") << QByteArray("HTTP/1.1 200 OK\nContent-Length: 2\n\nok") << 200
                                         << QByteArray("ok");
    }
    void readsTheAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Byte by byte, and all at once.
        for (const qsizetype piece : {qsizetype(1), answer.size()}) {
            // A reader handles one answer, so each piece size gets a new one. Single bytes put a
            // boundary at every possible place, such as between CR and LF or inside a chunk size,
            // which shows that the reader keeps its state between calls.
            HttpResponseReader reader(1024);
            bool complete = false;
            for (qsizetype at = 0; at < answer.size() && !complete; at += piece)
                complete = reader.feed(QByteArrayView(answer).sliced(at, qMin(piece, answer.size() - at)));
            // Tells the reader that no more bytes will come, as the client has to when the socket
            // closes.
            if (!complete)
                complete = reader.connectionClosed();
            QVERIFY(complete);
            QCOMPARE(reader.response().status, status);
            QCOMPARE(reader.response().body, body);
        }
        // The same bytes once more through sendHttp and a real socket, where the system decides
        // how they are split.
        QCOMPARE(serveOnce(answer).body, body);
    }

    // A large answer with a length is read into one buffer of that size: grown as its pieces came, it
    // would take up to twice its size (a server list is megabytes).
    void aBodyWithALengthTakesOnlyItsSize()
    {
        // This is 192 pieces of 16 KiB and 17 bytes more, so the last piece is a short one and the
        // size is no round number that a growing buffer might reach by chance.
        const qsizetype length = 3 * 1024 * 1024 + 17;
        HttpResponseReader reader(8 * 1024 * 1024);
        // The head alone doesn't complete the answer, but it already gives the length, before any
        // of the body arrives. The reader's limit of 8 MiB lies well above it.
        QVERIFY(!reader.feed("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n"));
        const QByteArray piece(16 * 1024, 'x');
        qsizetype fed = 0;
        bool complete = false;
        while (!complete) {
            // Cuts the last piece to the 17 bytes still due, so nothing is fed past the announced
            // end.
            const qsizetype size = qMin(piece.size(), length - fed);
            complete = reader.feed(QByteArrayView(piece).first(size));
            fed += size;
        }
        QCOMPARE(reader.response().body.size(), length);
        // Capacity equal to size shows that no spare room was allocated; a buffer grown piece by
        // piece would normally have some left.
        QCOMPARE(reader.response().body.capacity(), length);
    }

    void refusesWhatIsNoAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // Names the expected failure type: "protocol" for bytes that break HTTP's rules, "format"
        // for a body over the limit, "socket" for an answer that ends too early.
        QTest::addColumn<QString>("kind");
        QTest::newRow("no status line") << QByteArray("hello\r\n\r\n") << QStringLiteral("protocol");
        // Two bytes follow, so either length could be believed. Choosing one would be a guess
        // about where the answer ends.
        QTest::newRow("two lengths") << QByteArray(
                                            "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab")
                                     << QStringLiteral("protocol");
        QTest::newRow("a length that is no number")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << QStringLiteral("protocol");
        QTest::newRow("a chunk size that is no number")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << QStringLiteral("protocol");
        // The size says 1, so the chunk is "a" and a line end must follow. "bc" stands there
        // instead.
        QTest::newRow("a chunk without its end")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nabc\r\n0\r\n\r\n")
            << QStringLiteral("protocol");
        QTest::newRow("a folded header") << QByteArray("HTTP/1.1 200 OK\r\n folded: x\r\n\r\n")
                                         << QStringLiteral("protocol");
        // 70,000 bytes go by without a blank line. The failure is a protocol one, not the format
        // failure that an oversized body gets.
        QTest::newRow("a head without end")
            << QByteArray("HTTP/1.1 200 OK\r\n") + QByteArray(70'000, 'x') << QStringLiteral("protocol");
        // Not one byte of the body is sent, so the refusal has to come from the announced 2000
        // against the limit of 1024. Waiting for the body would end as a socket failure instead.
        QTest::newRow("an announced body over the limit")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n") << QStringLiteral("format");
        // Chunk sizes are hexadecimal, so each chunk is 768 bytes. The first fits into 1024 and
        // the second brings the sum to 1536: the limit holds for the whole body, not for a single
        // chunk.
        QTest::newRow("chunks over the limit")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n300\r\n") + QByteArray(0x300, 'x') +
                   QByteArray("\r\n300\r\n") + QByteArray(0x300, 'x')
            << QStringLiteral("format");
        QTest::newRow("a body cut off") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc")
                                        << QStringLiteral("socket");
        QTest::newRow("chunks cut off") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc")
                                        << QStringLiteral("socket");
    }
    void refusesWhatIsNoAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, kind);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The answer goes through sendHttp rather than straight into a reader, so this also checks
        // that the reader's refusals reach the caller with their type intact.
        answerEveryRequest(server, answer);
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
        request.maxBodyBytes = 1024;
        const auto failure = test::failureOf(sendHttp(request));
        if (kind == QLatin1String("protocol"))
            QVERIFY(test::holds<HttpProtocolFailure>(failure));
        else if (kind == QLatin1String("format"))
            QVERIFY(test::holds<FormatFailure>(failure));
        else
            QVERIFY(test::holds<SocketFailure>(failure));
    }

    // A request whose owner has gone ends then, rather than at its limit.
    void endsWithItsOwner()
    {
        // Nothing handles the server's connections, so the request stays open with no answer on
        // its way.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        auto owner = std::make_unique<QObject>();
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
        request.deadline = 60s;
        request.owner = owner.get();
        // The timer can't fire before the event loop runs, which is while failureOf waits; by then
        // the request is under way. The 10 s given to failureOf are far below the request's
        // deadline of 60 s, so that deadline can't be what ends it.
        QTimer::singleShot(0, this, [&owner] { owner.reset(); });
        QVERIFY(test::holds<SocketFailure>(test::failureOf(sendHttp(request), 10s)));
    }

    void connectLimitCutsAServerThatNeverAnswers()
    {
        // Accepts the connection but never says a word.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
        // Far shorter than the 5 s deadline. When it passes, the caller gets the same failure type
        // as for a passed deadline.
        request.connectLimit = 50ms;
        request.deadline = 5s;
        QVERIFY(test::holds<TimeoutFailure>(test::failureOf(sendHttp(request))));
    }

private:
    // Every connection gets `answer` once its request's head is in, and is then closed.
    void answerEveryRequest(QTcpServer& server, const QByteArray& answer)
    {
        // The lambda holds the answer by value because it runs after this method has returned. The
        // server is held by reference, which works because the connection ends when the server is
        // destroyed.
        connect(&server, &QTcpServer::pendingConnectionAvailable, this, [&server, answer] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // The head may arrive over several readyRead signals, so the bytes are gathered in
                // a buffer that lives as long as its socket and is deleted with it.
                auto* received = new QByteArray;
                connect(socket, &QObject::destroyed, socket, [received] { delete received; });
                connect(socket, &QTcpSocket::readyRead, socket, [socket, received, answer] {
                    *received += socket->readAll();
                    if (!received->contains("\r\n\r\n"))
                        return;
                    // Only the head is waited for, not a body; the requests of both callers set
                    // none. The close that follows lets the buffered answer out first, and it is
                    // also what ends an answer without a length.
                    socket->write(answer);
                    socket->disconnectFromHost();
                });
                // The socket is still emitting this signal, so it is deleted from the event loop
                // and not on the spot.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // Returns the response for the caller to compare. QVERIFY can't be used in a function that
    // returns a value, so a server that can't listen yields an empty response with no status.
    HttpResponse serveOnce(const QByteArray& answer)
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost))
            return {};
        answerEveryRequest(server, answer);
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
        return test::await(sendHttp(request));
    }
};

// Supplies a QCoreApplication, whose event loop the sockets and timers need, without requiring a
// display.
QTEST_GUILESS_MAIN(HttpTest)
#include "tst_http.moc"
