#include "FakeBackend.h"
#include "TestSupport.h"
#include "core/Http.h"

#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace quindle;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(quindle::StageLimits)

namespace {

// A limit that no row may reach: a request that is still waiting on it has hung, and the test's own
// limit ends it.
constexpr std::chrono::milliseconds never = 60s;
constexpr std::chrono::milliseconds shortStage = 150ms;

StageLimits shortOnly(std::chrono::milliseconds StageLimits::*stage)
{
    StageLimits limits{never, never, never, never};
    limits.*stage = shortStage;
    return limits;
}

// Answers each request, once its head is in, with `first`; then, after `pause` (never when it is
// negative), with `second`, and closes the connection when told to.
struct Script {
    QByteArray first;
    int pauseMs = -1;
    QByteArray second;
    bool close = false;
};

class ScriptedServer : public QTcpServer {
public:
    explicit ScriptedServer(Script script)
        : _script(std::move(script))
    {
        connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
                serve(socket);
        });
    }

    // Called as each request's head arrives, before it is answered.
    std::function<void()> onRequest;

private:
    void serve(QTcpSocket* socket)
    {
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            if (received->contains("\r\n\r\n"))
                return;
            *received += socket->readAll();
            if (!received->contains("\r\n\r\n"))
                return;
            if (onRequest)
                onRequest();
            socket->write(_script.first);
            if (_script.pauseMs >= 0)
                QTimer::singleShot(_script.pauseMs, socket, [this, socket] {
                    socket->write(_script.second);
                    if (_script.close)
                        socket->disconnectFromHost();
                });
        });
    }

    Script _script;
};

QByteArray okWith(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

Q_DECLARE_METATYPE(Script)

class StagedGetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row's limits are all out of reach but the one stage under test, so only that stage's own
    // limit can end a stalled request in time.
    void answers_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<StageLimits>("limits");
        QTest::addColumn<int>("acceptedStatus");
        QTest::addColumn<qint64>("keepBodyUpTo");
        QTest::addColumn<bool>("ownerGoes");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QByteArray>("body");

        const StageLimits relaxed{never, never, never, never};
        const QByteArray address = "203.0.113.7\n";
        const QByteArray sixtyFour(64, 'a');
        QTest::newRow("whole answer") << Script{.first = okWith(address)} << relaxed << 200 << qint64(64) << false
                                      << true << address;
        QTest::newRow("never answered: the head's limit")
            << Script{} << shortOnly(&StageLimits::head) << 200 << qint64(64) << false << false << QByteArray();
        QTest::newRow("head, then nothing: the body's limit")
            << Script{.first = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n203.0"} << shortOnly(&StageLimits::body)
            << 200 << qint64(64) << false << false << QByteArray();
        // Once the request is out, reaching the server and opening the request are over.
        QTest::newRow("late head, within the head's limit")
            << Script{.pauseMs = 400, .second = okWith(address)}
            << StageLimits{shortStage, shortStage, never, shortStage} << 200 << qint64(64) << false << true << address;
        QTest::newRow("slow body, within the body's limit")
            << Script{.first = "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n203.",
                      .pauseMs = 400,
                      .second = "0.113.7\n"}
            << StageLimits{never, never, shortStage, never} << 200 << qint64(64) << false << true << address;
        QTest::newRow("other status: its body is never waited for")
            << Script{.first = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 1000000\r\n\r\nbusy"} << relaxed
            << 200 << qint64(0) << false << false << QByteArray();
        QTest::newRow("200 where 204 is expected")
            << Script{.first = okWith({})} << relaxed << 204 << qint64(0) << false << false << QByteArray();
        QTest::newRow("redirect, not followed")
            << Script{.first = "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n"}
            << relaxed << 200 << qint64(64) << false << false << QByteArray();
        QTest::newRow("204 expected and given") << Script{.first = "HTTP/1.1 204 No Content\r\n\r\n"} << relaxed << 204
                                                << qint64(0) << false << true << QByteArray();
        QTest::newRow("body at the cap") << Script{.first = okWith(sixtyFour)} << relaxed << 200 << qint64(64) << false
                                         << true << sixtyFour;
        QTest::newRow("body over the cap") << Script{.first = okWith(sixtyFour + 'b')} << relaxed << 200 << qint64(64)
                                           << false << false << QByteArray();
        QTest::newRow("chunks over the cap together")
            << Script{.first = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n28\r\n" + QByteArray(40, 'a') +
                               "\r\n28\r\n" + QByteArray(40, 'a') + "\r\n0\r\n\r\n"}
            << relaxed << 200 << qint64(64) << false << false << QByteArray();
        // Nothing is kept, so nothing is too large; an answer is still only one that came whole.
        QTest::newRow("dropped body, however large") << Script{.first = okWith(QByteArray(9 * 1024 * 1024, 'x'))}
                                                     << relaxed << 200 << qint64(0) << false << true << QByteArray();
        QTest::newRow("body up to the close")
            << Script{.first = "HTTP/1.1 200 OK\r\n\r\n" + address, .pauseMs = 0, .close = true} << relaxed << 200
            << qint64(64) << false << true << address;
        QTest::newRow("cut off inside the body")
            << Script{.first = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n203", .pauseMs = 0, .close = true}
            << relaxed << 200 << qint64(0) << false << false << QByteArray();
        QTest::newRow("owner destroyed while waiting")
            << Script{} << relaxed << 200 << qint64(64) << true << false << QByteArray();
    }
    void answers()
    {
        QFETCH(Script, script);
        QFETCH(StageLimits, limits);
        QFETCH(int, acceptedStatus);
        QFETCH(qint64, keepBodyUpTo);
        QFETCH(bool, ownerGoes);
        QFETCH(bool, answered);
        QFETCH(QByteArray, body);
        ScriptedServer server(script);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        auto owner = std::make_unique<QObject>();
        if (ownerGoes)
            server.onRequest = [&owner] { owner.reset(); };

        StagedGet request{.url = QUrl(QStringLiteral("http://127.0.0.1:%1/ip").arg(server.serverPort())),
                          .limits = limits,
                          .acceptedStatus = acceptedStatus,
                          .keepBodyUpTo = keepBodyUpTo,
                          .owner = owner.get()};
        const std::optional<QByteArray> answer = test::await(getStaged(request), 10s);
        QCOMPARE(answer.has_value(), answered);
        if (answered)
            QCOMPARE(*answer, body);
    }

    // The ways to a server that the lookups meet: an IPv6 literal, TLS against the system's
    // authorities (the stages timed there as over plain HTTP), and a server that takes the connection
    // but never shakes hands, which only the open limit ends.
    void transports_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<StageLimits>("limits");
        QTest::addColumn<int>("answerDelayMs");
        QTest::addColumn<bool>("answered");
        const StageLimits relaxed{never, never, never, never};
        QTest::newRow("IPv6 literal") << QStringLiteral("ipv6") << relaxed << 0 << true;
        QTest::newRow("TLS, a trusted authority") << QStringLiteral("trusted") << relaxed << 0 << true;
        QTest::newRow("TLS, never answered: the head's limit")
            << QStringLiteral("trusted") << shortOnly(&StageLimits::head) << 5'000 << false;
        QTest::newRow("TLS, an unknown authority") << QStringLiteral("untrusted") << relaxed << 0 << false;
        QTest::newRow("TLS, no handshake: the open limit")
            << QStringLiteral("no handshake") << shortOnly(&StageLimits::open) << 0 << false;
    }
    void transports()
    {
        QFETCH(QString, server);
        QFETCH(StageLimits, limits);
        QFETCH(int, answerDelayMs);
        QFETCH(bool, answered);
        if (server == QLatin1String("trusted") || server == QLatin1String("untrusted"))
            QUINDLE_SKIP_UNLESS_TLS_SERVES();
        const QByteArray address = "2001:db8::7";
        StagedGet request{.limits = limits, .keepBodyUpTo = 64};

        ScriptedServer plain(Script{.first = okWith(address)});
        test::FakeBackend secure(test::FakeBackend::Mode::Tls);
        const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(previous); });
        if (server == QLatin1String("ipv6")) {
            if (!plain.listen(QHostAddress::LocalHostIPv6))
                QSKIP("No IPv6 loopback here");
            request.url = QUrl(QStringLiteral("http://[::1]:%1/").arg(plain.serverPort()));
        } else if (server == QLatin1String("no handshake")) {
            QVERIFY(plain.listen(QHostAddress::LocalHost));
            request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(plain.serverPort()));
        } else {
            QVERIFY(secure.start());
            secure.on(
                "GET", QStringLiteral("/"),
                {.body = address, .contentType = "text/plain", .delay = std::chrono::milliseconds(answerDelayMs)});
            request.url = secure.url(QStringLiteral("/"));
            if (server == QLatin1String("trusted")) {
                QSslConfiguration trusting = previous;
                trusting.addCaCertificate(secure.certificate());
                QSslConfiguration::setDefaultConfiguration(trusting);
            }
        }
        const std::optional<QByteArray> answer = test::await(getStaged(request), 10s);
        QCOMPARE(answer.has_value(), answered);
        if (answered)
            QCOMPARE(*answer, address);
    }
};

QTEST_GUILESS_MAIN(StagedGetTest)
#include "tst_stagedget.moc"
