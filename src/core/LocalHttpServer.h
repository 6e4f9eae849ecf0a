#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace quindle {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The value of the first header named `name` (case-insensitive), or an empty array.
QByteArray headerValue(const HeaderList& headers, QByteArrayView name);

struct LocalHttpRequest {
    QByteArray method;
    // The request target exactly as the client sent it, still percent-encoded.
    QByteArray target;
    // The target's path, percent-decoded.
    QString path;
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;

    QByteArray header(QByteArrayView name) const { return headerValue(headers, name); }
};

struct LocalHttpResponse {
    int status = 200;
    QByteArray contentType = QByteArrayLiteral("text/plain; charset=utf-8");
    QByteArray body;
    // Extra headers. Content-Type, Content-Length and Connection are the server's own and are not
    // taken from here.
    HeaderList headers;
};

// A small HTTP/1.1 server on 127.0.0.1. It answers one request per connection and then closes it.
// Clients are not trusted: whatever they send, or fail to send, costs a bounded amount of memory and
// time and never disturbs the other connections.
class LocalHttpServer : public QObject {
    Q_OBJECT
public:
    // The handler may await; std::nullopt means: drop the connection without answering.
    using Handler = std::function<QCoro::Task<std::optional<LocalHttpResponse>>(LocalHttpRequest)>;

    struct Limits {
        qint64 maxHeaderBytes = 16 * 1024;
        qint64 maxBodyBytes = 1024 * 1024;
        // A client that sends nothing for this long while its request is incomplete is dropped; so is
        // one that does not take its answer in this time.
        std::chrono::milliseconds idleLimit{10'000};
        // A client must have sent its whole request this long after it connected, however steadily it
        // trickles it in.
        std::chrono::milliseconds requestLimit{10'000};
        // At most this many connections at once. A new one beyond it takes the place of the oldest
        // that is still sending its request, so that clients which never finish cannot keep a real
        // request out; only when every connection is being answered is the new one dropped.
        int maxConnections = 64;
    };

    explicit LocalHttpServer(QObject* parent = nullptr);
    ~LocalHttpServer() override;

    void setHandler(Handler handler);
    void setLimits(Limits limits);
    const Limits& limits() const { return _limits; }

    // Listens on 127.0.0.1 only; port 0 lets the system pick one.
    bool listen(quint16 port = 0);
    quint16 port() const;
    bool isListening() const;
    // Stops listening and drops every open connection at once.
    void close();
    // Connections accepted and not yet over.
    int openConnections() const;

Q_SIGNALS:
    // The listening socket could not accept a connection (out of descriptors, for example).
    void acceptFailed(const QString& reason);

protected:
    // The listening socket; the TLS variant returns a configured QSslServer.
    virtual QTcpServer* createServer();

private:
    friend class LocalHttpConnection;

    void acceptPending();
    // Makes room for one more connection; false when every connection is past its request.
    bool makeRoom();

    Handler _handler;
    Limits _limits;
    QPointer<QTcpServer> _server;
};

} // namespace quindle
