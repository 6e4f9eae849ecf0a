// The loopback sign-in server's reading of a request, over any bytes a local program could send, through
// a real connection: the server never fails, answers at most with one well-formed HTTP answer, and is
// done with the connection as soon as its client is gone.

#include "FuzzTarget.h"
#include "core/LocalHttpServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpSocket>

using namespace quindle;

namespace {

LocalHttpServer& server()
{
    static LocalHttpServer* server = [] {
        auto* made = new LocalHttpServer;
        LocalHttpServer::Limits limits;
        limits.maxHeaderBytes = 4096;
        limits.maxBodyBytes = 4096;
        made->setLimits(limits);
        made->setHandler([](LocalHttpRequest request) -> QCoro::Task<std::optional<LocalHttpResponse>> {
            if (request.path == QLatin1String("/drop"))
                co_return std::nullopt;
            LocalHttpResponse response;
            response.body =
                request.method + ' ' + request.path.toUtf8() + ' ' + QByteArray::number(request.body.size());
            // Headers a handler may set, even badly: the server must keep them from breaking its answer.
            response.headers = {{QByteArrayLiteral("X-Query"), request.query.toString().toUtf8()},
                                {request.header("X-Name"), QByteArrayLiteral("1")}};
            co_return response;
        });
        if (!made->listen())
            qFatal("the fuzz server cannot listen");
        return made;
    }();
    return *server;
}

// Runs the event loop until `done` or the limit; false when the limit came first.
template <typename Done> bool runUntil(Done done)
{
    const QDeadlineTimer limit(5'000);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

} // namespace

QUINDLE_FUZZ_TARGET(local_http_server)
{
    if (size == 0)
        return 0;
    LocalHttpServer& local = server();
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    // The first byte says where the network cuts the request in two.
    const qsizetype cut = bytes.size() * data[0] / 255;

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, local.port());
    FUZZ_CHECK(client.waitForConnected(5'000));
    QByteArray answer;
    QObject::connect(&client, &QIODevice::readyRead, &client, [&] { answer += client.readAll(); });
    client.write(bytes.left(cut));
    client.flush();
    QCoreApplication::processEvents();
    client.write(bytes.mid(cut));
    client.flush();
    // The whole request is out and the client says no more: the server answers or drops the connection.
    FUZZ_CHECK(runUntil([&] { return client.bytesToWrite() == 0; }));
    client.disconnectFromHost();
    FUZZ_CHECK(runUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    answer += client.readAll();
    FUZZ_CHECK(runUntil([&] { return local.openConnections() == 0; }));

    if (!answer.isEmpty()) {
        FUZZ_CHECK(answer.startsWith("HTTP/1.1 "));
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        FUZZ_CHECK(headEnd > 0);
        // Every header line is one line: nothing a handler set can start another.
        for (const QByteArray& line : answer.left(headEnd).split('\n'))
            FUZZ_CHECK(line.endsWith('\r') && !line.chopped(1).contains('\r'));
    }
    return 0;
}
