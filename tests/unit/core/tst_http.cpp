#include "FakeBackend.h"
#include "TestSupport.h"
#include "core/Failure.h"
#include "core/Http.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;

class HttpTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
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
        request.body = R"({"b":2,"a":1})";
        request.connectionClose = true;
        const HttpResponse response = test::await(sendHttp(request));

        QCOMPARE(response.status, 422);
        QCOMPARE(response.body, QByteArray(R"({"message":"no"})"));
        QCOMPARE(response.header("x-trace"), QByteArray("7"));
        const auto sent = backend.requestsTo(QStringLiteral("/api/echo"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].body, request.body);
        QCOMPARE(sent[0].header("connection").toLower(), QByteArray("close"));
        QCOMPARE(sent[0].header("accept"), QByteArray("application/json"));
    }

    void failureKinds()
    {
        test::FakeBackend slow;
        QVERIFY(slow.start());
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
        QVERIFY(!test::holds<TimeoutFailure>(droppedFailure));

        HttpRequest huge;
        huge.url = slow.url(QStringLiteral("/huge"));
        huge.maxBodyBytes = 1024;
        QVERIFY(test::holds<FormatFailure>(test::failureOf(sendHttp(huge))));

        // A port that nobody listens on any more.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        HttpRequest refused;
        refused.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        QVERIFY(test::holds<SocketFailure>(test::failureOf(sendHttp(refused))));

        test::FakeBackend selfSigned(test::FakeBackend::Mode::Tls);
        QVERIFY(selfSigned.start());
        selfSigned.on("GET", QStringLiteral("/"), {.body = "never trusted"});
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
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"data\":[");
                    socket->disconnectFromHost();
                });
        });
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
        request.deadline = 5s;
        QVERIFY(test::holds<SocketFailure>(test::failureOf(sendHttp(request))));
    }

    void connectLimitCutsAServerThatNeverAnswers()
    {
        // Accepts the connection but never says a word.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
        request.connectLimit = 50ms;
        request.deadline = 5s;
        QVERIFY(test::holds<TimeoutFailure>(test::failureOf(sendHttp(request))));
    }
};

QTEST_GUILESS_MAIN(HttpTest)
#include "tst_http.moc"
