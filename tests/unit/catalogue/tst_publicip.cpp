/*
 * Checks that PublicIpProvider::lookup() yields an address only for a usable answer and that it
 * ends in time when the peer stalls, refuses or never responds. The first tests call lookup()
 * directly, against the scripted backend or against small local servers that misbehave at the
 * socket level. The later ones go through a ProviderContainer and check that one instance, and so
 * one request, is shared for as long as something watches it. Time limits are chosen per test so
 * that only the stage under test can end the wait before await() gives up.
 */
#include "FakeBackend.h"
#include "TestSupport.h"
#include "app/DeploymentSettings.h"
#include "catalogue/PublicIpProvider.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <array>
#include <memory>

using namespace quindle;
using namespace std::chrono_literals;
using test::await;
using test::ScriptedResponse;

namespace {

// Stage limits short enough for a stalled answer to end quickly.
const PublicIpProvider::Timings shortTimings{1000ms, 1000ms, 1000ms, 1000ms};

// Answers every request with a head that announces a body it never sends.
class HeadOnlyServer : public QTcpServer {
public:
    // The head is sent exactly as given, so it has to include the blank line that ends the HTTP
    // headers.
    explicit HeadOnlyServer(QByteArray head)
        : _head(std::move(head))
    {
        // One signal may stand for several queued connections, hence the loop until
        // nextPendingConnection() returns null. The sockets belong to the server and stay open
        // after the head is written, which leaves the client waiting for the announced body.
        connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { socket->write(_head); });
        });
    }

private:
    QByteArray _head;
};

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    // Read before close(), because a closed server reports port 0. Once closed, nothing listens on
    // the port and a connection to it is refused.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// A loopback port whose connections never complete: it listens, accepts nothing, and its queue of
// one is already taken, so the system drops every further connection's first packet as a host
// that never answers would.
class FullListener {
public:
    FullListener()
    {
        // The backlog size takes effect only when set before listen().
        _server.setListenBacklogSize(0);
        _server.listen(QHostAddress::LocalHost);
        // Connections the system completes from here on are not taken out of its queue, so the
        // filler sockets keep it occupied.
        _server.pauseAccepting();
        for (auto& filler : _fillers) {
            filler = std::make_unique<QTcpSocket>();
            filler->connectToHost(QHostAddress::LocalHost, _server.serverPort());
        }
        // connectToHost() only starts a connection. Waiting up to 2 s for the first filler lets it
        // take its place in the queue before the port is handed out.
        _fillers.front()->waitForConnected(2000);
    }
    quint16 port() const { return _server.serverPort(); }

private:
    // The fillers must live as long as the port is in use, since closing them would give up their
    // places. Being declared after the server, they are destroyed before it.
    QTcpServer _server;
    std::array<std::unique_ptr<QTcpSocket>, 2> _fillers;
};

} // namespace

class PublicIpTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeBackend> backend;
    // Held by the fixture because unreachable_data() returns before unreachable() runs; a local
    // listener would be gone by the time its port is used.
    std::unique_ptr<FullListener> _full;

private Q_SLOTS:
    void init()
    {
        // Starting anew for every row also sets the recorded requests back to none, which the
        // exact counts further down rely on.
        backend = std::make_unique<test::FakeBackend>();
        QVERIFY(backend->start());
    }
    void cleanup() { backend.reset(); }

    void lookup_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("expected"); // empty: nothing
        QTest::newRow("address and line feed") << 200 << QByteArray("203.0.113.7\n") << 0 << false << "203.0.113.7";
        QTest::newRow("padded IPv6") << 200 << QByteArray("  2001:db8::1\r\n") << 0 << false << "2001:db8::1";
        QTest::newRow("white space only") << 200 << QByteArray(" \n\t ") << 0 << false << "";
        QTest::newRow("empty") << 200 << QByteArray() << 0 << false << "";
        // In this row and the next two the body is a valid address, so the status alone must lead
        // to no result.
        QTest::newRow("too many requests") << 429 << QByteArray("203.0.113.7") << 0 << false << "";
        QTest::newRow("unavailable") << 503 << QByteArray("203.0.113.7") << 0 << false << "";
        QTest::newRow("redirect") << 301 << QByteArray("203.0.113.7") << 0 << false << "";
        // The byte FF never occurs in valid UTF-8, so the text before it must not be accepted
        // either.
        QTest::newRow("not UTF-8") << 200 << QByteArray("203.0.113.7\xff") << 0 << false << "";
        QTest::newRow("too large") << 200 << QByteArray(64 * 1024, '1') << 0 << false << "";
        QTest::newRow("late") << 200 << QByteArray("203.0.113.7") << 10000 << false << "";
        QTest::newRow("dropped") << 200 << QByteArray("203.0.113.7") << 0 << true << "";
    }
    void lookup()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, delayMs);
        QFETCH(bool, drop);
        QFETCH(QString, expected);
        backend->on("GET", QStringLiteral("/"),
                    ScriptedResponse{.status = status,
                                     .body = body,
                                     .contentType = "text/plain",
                                     .delay = std::chrono::milliseconds(delayMs),
                                     .drop = drop});
        // The 5 s exceed the four stage limits of 1 s put together, so a late answer is ended by
        // the lookup's own limits and not by await().
        const auto address = await(PublicIpProvider::lookup(backend->url(QStringLiteral("/")), shortTimings), 5s);
        QCOMPARE(address.value_or(QString()), expected);
        // Shows that the lookup reached the backend, so an empty result comes from the answer and
        // not from a request that was never made.
        QVERIFY(!backend->requestsTo(QStringLiteral("/")).isEmpty());
    }

    // A refused answer ends at its head: its body, however long, is never waited for. An accepted
    // one whose body stalls ends at the body's limit.
    void stalledBodyEndsTheLookup_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("bodyLimitMs");
        // The body limit of 60 s is far beyond the 5 s that await() allows, so the row passes only
        // if the lookup stops at the head.
        QTest::newRow("refused") << QByteArray("HTTP/1.1 429 Too Many Requests\r\nContent-Length: 1000000\r\n\r\n")
                                 << 60'000;
        // The head promises 100 bytes but only the five of "203.0" follow. The 300 ms body limit
        // has to end the lookup, and the partial text must not be returned.
        QTest::newRow("accepted") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n203.0") << 300;
    }
    void stalledBodyEndsTheLookup()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, bodyLimitMs);
        HeadOnlyServer server(head);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        PublicIpProvider::Timings timings = shortTimings;
        timings.body = std::chrono::milliseconds(bodyLimitMs);
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
        QVERIFY(!await(PublicIpProvider::lookup(url, timings), 5s));
    }

    void unreachable_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:%1/").arg(closedPort());
        // Where packets to it vanish, only the connection limit ends the wait.
        _full = std::make_unique<FullListener>();
        QTest::newRow("unanswered") << QStringLiteral("http://127.0.0.1:%1/").arg(_full->port());
        QTest::newRow("no address") << QString();
    }
    void unreachable()
    {
        QFETCH(QString, url);
        // Only the first limit is short. The others exceed the 5 s of await(), so an unanswered
        // connection can end in time through those 200 ms alone.
        PublicIpProvider::Timings timings{200ms, 60s, 60s, 60s};
        QVERIFY(!await(PublicIpProvider::lookup(QUrl(url), timings), 5s));
    }

    void untrustedCertificateGivesNothing()
    {
        QUINDLE_SKIP_UNLESS_TLS_SERVES();
        test::FakeBackend secure(test::FakeBackend::Mode::Tls);
        QVERIFY(secure.start());
        // The answer itself is usable, so getting no address depends on the certificate.
        secure.on("GET", QStringLiteral("/"), {.body = "203.0.113.7", .contentType = "text/plain"});
        QVERIFY(!await(PublicIpProvider::lookup(secure.url(QStringLiteral("/")), shortTimings), 5s));
    }

    // One lookup per watch: kept while watched, dropped with the last watcher, fresh for the next.
    void sharedInstanceLivesWhileWatched()
    {
        backend->on("GET", QStringLiteral("/"), {.body = "198.51.100.4\n", .contentType = "text/plain"});
        DeploymentSettings settings = compiledDeployment();
        settings.publicIpUrl = backend->url(QStringLiteral("/")).toString();
        // The override is in place before the first watch creates a provider. It is declared
        // before the container and so outlasts it.
        DeploymentOverride pointed(settings);
        ProviderContainer container;

        Watch<PublicIpProvider> first = container.watch(publicIpProvider);
        // No event loop has run since the watch began, so the answer cannot have been handled yet.
        // QTRY_VERIFY then runs the loop until it has.
        QVERIFY(first->state().loading);
        QTRY_VERIFY(!first->state().loading);
        QCOMPARE(first->state().address, std::optional(QStringLiteral("198.51.100.4")));
        Watch<PublicIpProvider> second = container.watch(publicIpProvider);
        // The second watcher gets the same object, and the count after it shows that no further
        // request was sent.
        QCOMPARE(second.get(), first.get());
        QCOMPARE(backend->requests().size(), 1);

        // Both watches have to go, since either one alone would keep the instance.
        first.reset();
        second.reset();
        QVERIFY(!container.hasInstance(publicIpProvider));
        Watch<PublicIpProvider> again = container.watch(publicIpProvider);
        QVERIFY(again->state().loading);
        QTRY_VERIFY(!again->state().loading);
        // A second request shows that the address was looked up again and not kept from the
        // dropped instance.
        QCOMPARE(backend->requests().size(), 2);
    }

    void disposedWhileLookingUp()
    {
        // The 200 ms delay leaves a gap between the request's arrival and its answer, in which the
        // watch below is dropped.
        backend->on("GET", QStringLiteral("/"), {.body = "198.51.100.4", .contentType = "text/plain", .delay = 200ms});
        DeploymentSettings settings = compiledDeployment();
        settings.publicIpUrl = backend->url(QStringLiteral("/")).toString();
        DeploymentOverride pointed(settings);
        ProviderContainer container;
        {
            Watch<PublicIpProvider> watch = container.watch(publicIpProvider);
            // Leaving the scope only after the backend has seen the request makes sure that a
            // lookup really is under way when the provider goes.
            QTRY_COMPARE(backend->requests().size(), 1);
        }
        QVERIFY(!container.hasInstance(publicIpProvider));
        // The answer comes 200 ms after the request; it must not reach the gone provider.
        QTest::qWait(300);
    }
};

QTEST_GUILESS_MAIN(PublicIpTest)
#include "tst_publicip.moc"
