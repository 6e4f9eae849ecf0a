/*
 * Serves HTTP/1.x on the loopback address, one request per connection, driven by Qt signals on the
 * event loop. Each accepted socket gets its own connection object, a child of the server, which
 * buffers bytes until the head is complete, parses it, collects the body, awaits a copy of the
 * server's handler and writes the serialized answer. The parse helpers return 0 or the HTTP status
 * to refuse with, and the first refusal becomes the answer. A connection's phase decides what may
 * still happen to it, and every ending goes through one drop function. The server finds its
 * connections by walking its QObject children, not through a list of its own.
 */
#include "LocalHttpServer.h"

#include "Diagnostics.h"
#include "Failure.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <utility>

namespace quindle {

// An absent header and one with an empty value give the same empty result, so callers cannot tell
// them apart.
QByteArray headerValue(const HeaderList& headers, QByteArrayView name)
{
    for (const auto& [key, value] : headers)
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

namespace {

// What Qt may buffer per connection on top of the request itself, so that a client streaming data
// cannot make us hold more than the limits plus this.
constexpr qint64 socketReadBuffer = 64 * 1024;
// The line ending of the last head line followed by the empty line that closes the head.
const QByteArray headEnd = QByteArrayLiteral("\r\n\r\n");

QByteArray reasonPhrase(int status)
{
    static constexpr std::array<std::pair<int, const char*>, 30> phrases{{
        {100, "Continue"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {413, "Content Too Large"},
        {422, "Unprocessable Content"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
    }};
    for (const auto& [code, phrase] : phrases)
        if (code == status)
            return QByteArray(phrase);
    // A status outside the table still gets a valid status line, e.g. 418 goes out as "418
    // Status".
    return QByteArrayLiteral("Status");
}

bool isTokenChar(char c)
{
    static const QByteArray specials = QByteArrayLiteral("!#$%&'*+-.^_`|~");
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || specials.contains(c);
}

bool isToken(QByteArrayView text)
{
    // The empty check matters: all_of is true for an empty range, so an empty method or header
    // name would pass.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Control characters other than a tab would let a value smuggle in line breaks or confuse readers.
bool isFieldValue(QByteArrayView text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative, count
        // as below 0x20 and be refused.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7f;
    });
}

bool isDigits(QByteArrayView text)
{
    // Stricter than toLongLong, which would also take a leading sign such as "+5".
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

LocalHttpResponse errorResponse(int status)
{
    LocalHttpResponse response;
    response.status = status;
    // The body repeats the reason phrase as a line of text, e.g. "Not Found\n" for 404.
    response.body = reasonPhrase(status) + '\n';
    return response;
}

// What the head of a request says, or the status to refuse it with.
struct RequestHead {
    // 0 means the head was accepted; otherwise the status to answer with, and the other fields may
    // be only partly filled.
    int refusal = 0;
    LocalHttpRequest request;
    bool http11 = false;
    qint64 contentLength = 0;
};

int parseRequestLine(QByteArrayView line, RequestHead& head)
{
    // split keeps empty parts, so a doubled space yields four parts and the line is refused rather
    // than guessed at.
    const QList<QByteArray> parts = line.toByteArray().split(' ');
    if (parts.size() != 3 || !isToken(parts[0]))
        return 400;
    const QByteArray& version = parts[2];
    // The size is checked first, which keeps the fixed positions 5, 6 and 7 below in range:
    // "HTTP/1.1" has its digits at 5 and 7.
    if (version.size() != 8 || !version.startsWith("HTTP/") || !isDigits(version.mid(5, 1)) || version[6] != '.' ||
        !isDigits(version.mid(7, 1)))
        return 400;
    // A well-formed version with another major number gets 505 instead of 400; any minor version
    // of 1 is taken.
    if (version[5] != '1')
        return 505;
    head.http11 = version[7] != '0';
    head.request.method = parts[0];
    head.request.target = parts[1];
    return 0;
}

// Only the origin form ("/path?query") is served; the path and query are percent-decoded once here,
// the query as a form: a "+" in it is a space (a plus itself comes as "%2B").
int parseTarget(LocalHttpRequest& request)
{
    const QByteArray& target = request.target;
    // Holds whether char is signed or not: a non-ASCII byte is either negative or above 0x7f, and
    // both fail.
    const bool printable = std::all_of(target.begin(), target.end(), [](char c) { return c > 0x20 && c < 0x7f; });
    if (!target.startsWith('/') || !printable || target.contains('#'))
        return 400;
    // For "/a%20b?q=1+2" the mark is at 6, so the path becomes "/a b" and the query is parsed from
    // "q=1%202". The plus is replaced while the text is still encoded, so a "%2B" is not mistaken
    // for a space.
    const qsizetype mark = target.indexOf('?');
    request.path = QUrl::fromPercentEncoding(target.left(mark < 0 ? target.size() : mark));
    if (mark >= 0)
        request.query = QUrlQuery(QString::fromLatin1(target.mid(mark + 1).replace('+', "%20")));
    return 0;
}

int parseHeaderLine(QByteArrayView line, HeaderList& headers)
{
    const qsizetype colon = line.indexOf(':');
    // Covers both a missing colon (-1) and an empty name (0). Only the first colon separates, so
    // "Host: localhost:80" keeps "localhost:80" as its value.
    if (colon <= 0)
        return 400;
    // The name is deliberately left untrimmed: in "Host : a" it ends in a space, which is no token
    // character, so the line is refused.
    const QByteArray name = line.first(colon).toByteArray();
    const QByteArray value = line.sliced(colon + 1).toByteArray().trimmed();
    if (!isToken(name) || !isFieldValue(value))
        return 400;
    headers.append({name, value});
    return 0;
}

// Bodies come with a Content-Length only: no transfer codings, and no disagreeing lengths that a
// proxy in front might read differently.
int parseBodyLength(RequestHead& head, qint64 maxBodyBytes)
{
    std::optional<QByteArray> length;
    for (const auto& [name, value] : head.request.headers) {
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            return 411;
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        // At most 18 digits always fit a qint64, so the conversion below cannot overflow. Repeated
        // lengths must match as text: "5" twice passes, "5" and "05" do not.
        if (!isDigits(value) || value.size() > 18 || (length && *length != value))
            return 400;
        length = value;
    }
    // No Content-Length means an empty body. A length equal to the limit is still accepted.
    head.contentLength = length ? length->toLongLong() : 0;
    return head.contentLength > maxBodyBytes ? 413 : 0;
}

RequestHead parseHead(QByteArrayView text, qint64 maxBodyBytes)
{
    RequestHead head;
    // The text ends with the last line's CRLF, so the split leaves an empty last piece: "GET /
    // HTTP/1.1\r\nHost: a\r\n" gives three pieces, of which two are lines. That is why the loops
    // stop at i + 1 < size.
    const QList<QByteArray> lines = text.toByteArray().split('\n');
    // Every line must have ended in CRLF; a bare LF leaves a line without its CR.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (!lines[i].endsWith('\r')) {
            head.refusal = 400;
            return head;
        }
    // Drops the CR that the check above has made sure of. The views point into `lines`, which must
    // stay unchanged while they are used.
    auto content = [&](qsizetype i) { return QByteArrayView(lines[i]).chopped(1); };
    head.refusal = parseRequestLine(content(0), head);
    if (head.refusal == 0)
        head.refusal = parseTarget(head.request);
    for (qsizetype i = 1; head.refusal == 0 && i + 1 < lines.size(); ++i) {
        const QByteArrayView line = content(i);
        // Folded continuation lines are obsolete and a classic way to hide a header.
        head.refusal =
            line.startsWith(' ') || line.startsWith('\t') ? 400 : parseHeaderLine(line, head.request.headers);
    }
    // Runs last because it needs the complete header list to notice repeated or conflicting
    // lengths.
    if (head.refusal == 0)
        head.refusal = parseBodyLength(head, maxBodyBytes);
    return head;
}

bool statusHasBody(int status)
{
    // Interim 1xx statuses need no case here, since handle() turns them into a 500 before anything
    // is serialized.
    return status != 204 && status != 304;
}

bool isOwnHeader(QByteArrayView name)
{
    // Letting a handler set these could contradict the lines written by serialize(), for instance
    // a second length that differs from the body's.
    for (const char* own : {"Content-Type", "Content-Length", "Connection", "Transfer-Encoding"})
        if (name.compare(QByteArrayView(own), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray serialize(const LocalHttpResponse& response, bool withBody)
{
    const int status = response.status;
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    // For a HEAD request `withBody` is false, but the type and length are still written and
    // describe the body that is left out.
    if (statusHasBody(status)) {
        bytes += "Content-Type: " + response.contentType + "\r\n";
        bytes += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    bytes += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers) {
        if (isOwnHeader(name))
            continue;
        // A line break in a value would end the header early and let its rest pass as further
        // headers. Only the offending header is left out; the answer itself still goes out.
        if (!isToken(name) || !isFieldValue(value)) {
            diagnostic(QStringLiteral("Local HTTP server: left out a malformed response header"));
            continue;
        }
        bytes += name + ": " + value + "\r\n";
    }
    bytes += "\r\n";
    if (withBody && statusHasBody(status))
        bytes += response.body;
    return bytes;
}

} // namespace

// One client connection: reads a single request within the limits, hands it to the handler and
// writes the answer. It deletes itself once the connection is over.
class LocalHttpConnection : public QObject {
public:
    LocalHttpConnection(LocalHttpServer& server, QTcpSocket* socket)
        : QObject(&server)
        , _server(server)
        , _limits(server.limits())
        , _socket(socket)
    {
        // Ties the socket's life to this object, so deleting the connection deletes the socket
        // too.
        _socket->setParent(this);
        _socket->setReadBufferSize(socketReadBuffer);
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, &LocalHttpConnection::drop);
        _requestTimer.setSingleShot(true);
        connect(&_requestTimer, &QTimer::timeout, this, &LocalHttpConnection::drop);
        connect(_socket, &QTcpSocket::readyRead, this, &LocalHttpConnection::readAvailable);
        connect(_socket, &QTcpSocket::disconnected, this, &LocalHttpConnection::drop);
        _timer.start(_limits.idleLimit);
        _requestTimer.start(_limits.requestLimit);
        // Bytes that arrived before readyRead was connected may not be signalled again, so they
        // are picked up here.
        if (_socket->bytesAvailable() > 0)
            readAvailable();
    }

    // The socket is a child and would otherwise report its own end to this half-destroyed object.
    ~LocalHttpConnection() override { _socket->disconnect(this); }

    // Stays true between drop() and the actual deletion, while the object is still among the
    // server's children.
    bool isOver() const { return _phase == Phase::Over; }
    bool isReadingRequest() const { return _phase == Phase::Head || _phase == Phase::Body; }

    // Ends the connection now, without an answer if none was sent yet.
    void drop()
    {
        if (_phase == Phase::Over)
            return;
        // Set before anything else so that a nested call returns at once. The socket is
        // disconnected from this object before abort(), which emits disconnected itself, and
        // deletion is deferred because drop() may be running inside a signal of the socket or a
        // timer.
        _phase = Phase::Over;
        _timer.stop();
        _requestTimer.stop();
        _socket->disconnect(this);
        _socket->abort();
        deleteLater();
    }

private:
    // Phases only move forward. A refused head goes straight from Head to Answered, and drop()
    // leads to Over from any phase.
    enum class Phase { Head, Body, Handling, Answered, Over };

    void readAvailable()
    {
        // Reads even when the phase no longer wants data, so that bytes sent after the request are
        // discarded instead of piling up in the socket.
        const QByteArray bytes = _socket->readAll();
        if (_phase != Phase::Head && _phase != Phase::Body)
            return;
        _buffer += bytes;
        _timer.start(_limits.idleLimit);
        if (_phase == Phase::Head)
            readHead();
        // Not an else: readHead() may have just moved on to Body, and a request without a body
        // must be handled now because no further bytes may come. After a refusal the phase is
        // Answered and this is skipped.
        if (_phase == Phase::Body)
            readBody();
    }

    void readHead()
    {
        const qsizetype end = _buffer.indexOf(headEnd);
        // Without an end yet, everything received counts as head. Once it is found, body bytes
        // that came along do not count: "GET / HTTP/1.1\r\n\r\n" has its end at 14 and is 18 bytes
        // long.
        const qint64 headBytes = end < 0 ? _buffer.size() : end + headEnd.size();
        if (headBytes > _limits.maxHeaderBytes)
            return answer(errorResponse(431));
        if (end < 0)
            return;
        // The two extra bytes keep the CRLF of the last head line, which parseHead() insists on.
        RequestHead head = parseHead(QByteArrayView(_buffer).first(end + 2), _limits.maxBodyBytes);
        if (head.refusal != 0)
            return answer(errorResponse(head.refusal));
        // What remains in the buffer is the beginning of the body.
        _buffer.remove(0, headBytes);
        _request = std::move(head.request);
        _contentLength = head.contentLength;
        _answerWithBody = _request.method != "HEAD";
        _phase = Phase::Body;
        // The interim reply is for a client holding its body back, so it is skipped when the body
        // is already here, and for HTTP/1.0, which does not know it.
        const bool expectsContinue = _request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0;
        if (head.http11 && expectsContinue && _buffer.size() < _contentLength)
            _socket->write(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
    }

    void readBody()
    {
        if (_buffer.size() < _contentLength)
            return;
        // Bytes beyond the announced length, such as a second request sent early, are thrown away.
        _request.body = _buffer.left(_contentLength);
        _buffer.clear();
        _phase = Phase::Handling;
        // Both limits cover only the client's sending; the handler may take as long as it needs.
        _timer.stop();
        _requestTimer.stop();
        handle(_server._handler, std::move(_request));
    }

    // The handler travels by value: a coroutine lambda's captures live in the lambda object, which
    // must outlive the coroutine even if the server's handler is replaced meanwhile.
    QCoro::Task<> handle(LocalHttpServer::Handler handler, LocalHttpRequest request)
    {
        // The connection can be dropped and deleted while the handler is awaited, so after the
        // await members are reached only through this pointer, once it has been checked.
        QPointer self = this;
        std::optional<LocalHttpResponse> response;
        if (!handler) {
            response = errorResponse(404);
        } else {
            try {
                response = co_await handler(std::move(request));
            } catch (const std::exception& error) {
                diagnostic(QStringLiteral("Local HTTP server: the handler failed: %1").arg(failureText(error)));
                response = errorResponse(500);
            } catch (...) {
                response = errorResponse(500);
            }
        }
        // Gone, or dropped but not yet deleted: either way there is nobody left to answer.
        if (!self || self->isOver())
            co_return;
        if (!response) {
            self->drop();
            co_return;
        }
        // Anything but a final status, such as 100 or 600, is replaced as a whole, headers and
        // body included.
        if (response->status < 200 || response->status > 599)
            response = errorResponse(500);
        self->answer(*response);
    }

    // Writes the answer and closes once it is out; a client that does not take it is dropped.
    void answer(const LocalHttpResponse& response)
    {
        _phase = Phase::Answered;
        _requestTimer.stop();
        _buffer.clear();
        _socket->write(serialize(response, _answerWithBody));
        _timer.start(_limits.idleLimit);
        // Closes only after the pending bytes are written; the disconnected signal then leads to
        // drop(). The idle timer started above bounds that wait.
        _socket->disconnectFromHost();
    }

    LocalHttpServer& _server;
    // A copy taken on accept, so setLimits() does not change connections that are already open.
    const LocalHttpServer::Limits _limits;
    QTcpSocket* _socket;
    QTimer _timer;
    // Started once and never restarted, unlike _timer, which each batch of bytes sets back.
    QTimer _requestTimer;
    Phase _phase = Phase::Head;
    QByteArray _buffer;
    LocalHttpRequest _request;
    qint64 _contentLength = 0;
    // Remains true until a head is parsed, so refusals of an unreadable head carry their text.
    bool _answerWithBody = true;
};

LocalHttpServer::LocalHttpServer(QObject* parent)
    : QObject(parent)
{
}

// Connections and listening socket are children, deleted by QObject's destructor after this
// class's own members are gone; a connection's destructor must therefore not use the handler or
// limits.
LocalHttpServer::~LocalHttpServer() = default;

void LocalHttpServer::setHandler(Handler handler)
{
    // Applies to requests that complete from now on; those being handled keep the copy they
    // started with.
    _handler = std::move(handler);
}

void LocalHttpServer::setLimits(Limits limits)
{
    _limits = limits;
}

bool LocalHttpServer::listen(quint16 port)
{
    // The socket is created and connected once and reused by later calls, so a server can listen
    // again after close().
    if (!_server) {
        _server = createServer();
        // An override of createServer() may return an object without a parent, which nobody would
        // delete.
        if (!_server->parent())
            _server->setParent(this);
        connect(_server, &QTcpServer::pendingConnectionAvailable, this, &LocalHttpServer::acceptPending);
        connect(_server, &QTcpServer::acceptError, this,
                [this](QAbstractSocket::SocketError) { Q_EMIT acceptFailed(_server->errorString()); });
    }
    return _server->listen(QHostAddress::LocalHost, port);
}

quint16 LocalHttpServer::port() const
{
    return _server ? _server->serverPort() : 0;
}

bool LocalHttpServer::isListening() const
{
    return _server && _server->isListening();
}

void LocalHttpServer::close()
{
    if (_server)
        _server->close();
    // drop() only schedules deletion, so the list of children does not change during the walk.
    // dynamic_cast is used because the connection class has no Q_OBJECT for qobject_cast.
    for (QObject* child : children())
        if (auto* connection = dynamic_cast<LocalHttpConnection*>(child))
            connection->drop();
}

QTcpServer* LocalHttpServer::createServer()
{
    return new QTcpServer(this);
}

void LocalHttpServer::acceptPending()
{
    // Several connections may be waiting by the time the signal is handled, so the queue is
    // emptied.
    while (_server && _server->hasPendingConnections()) {
        QTcpSocket* socket = _server->nextPendingConnection();
        if (!socket)
            return;
        if (openConnections() >= _limits.maxConnections && !makeRoom()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // No pointer is kept: the constructor makes it a child of the server, and it deletes
        // itself when over.
        new LocalHttpConnection(*this, socket);
    }
}

bool LocalHttpServer::makeRoom()
{
    // Children are listed in the order they were added, so the first one found is the oldest.
    for (QObject* child : children())
        if (auto* connection = dynamic_cast<LocalHttpConnection*>(child);
            connection && connection->isReadingRequest()) {
            connection->drop();
            return true;
        }
    return false;
}

int LocalHttpServer::openConnections() const
{
    int count = 0;
    for (const QObject* child : children())
        if (const auto* connection = dynamic_cast<const LocalHttpConnection*>(child))
            count += connection->isOver() ? 0 : 1;
    // Dropped connections remain children until the event loop deletes them, so they must not
    // count; otherwise makeRoom() would free no place.
    return count;
}

} // namespace quindle
