#include "Http.h"

#include "Async.h"
#include "Failure.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <memory>

namespace quindle {

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers)
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

namespace {

bool isDigits(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

[[noreturn]] void malformed(const char* what)
{
    throw HttpProtocolFailure(QStringLiteral("The server's answer is malformed (%1)").arg(QLatin1String(what)));
}

// Whether a header's comma-separated list ends in `token`, as "Transfer-Encoding: gzip, chunked" does.
bool listEndsWith(QByteArrayView list, QByteArrayView token)
{
    const qsizetype comma = list.lastIndexOf(',');
    return list.sliced(comma + 1).trimmed().compare(token, Qt::CaseInsensitive) == 0;
}

// Where the head's empty line ends, or -1 while there is none yet. Lines end in CRLF or a bare LF.
qsizetype headEnd(const QByteArray& buffer)
{
    qsizetype start = 0;
    while (true) {
        const qsizetype end = buffer.indexOf('\n', start);
        if (end < 0)
            return -1;
        if (end == start || (end == start + 1 && buffer.at(start) == '\r'))
            return end + 1;
        start = end + 1;
    }
}

} // namespace

HttpResponseReader::HttpResponseReader(qint64 maxBodyBytes, bool bodyExpected)
    : _maxBodyBytes(maxBodyBytes)
    , _bodyExpected(bodyExpected)
{
}

bool HttpResponseReader::feed(QByteArrayView bytes)
{
    if (_phase == Phase::Done)
        return true;
    if (_phase == Phase::LengthBody || _phase == Phase::UntilClose) {
        // The body goes straight through, without a copy in the buffer.
        const qsizetype taken =
            _phase == Phase::LengthBody ? qsizetype(qMin<qint64>(_remaining, bytes.size())) : bytes.size();
        appendBody(bytes.first(taken));
        if (_phase == Phase::LengthBody) {
            _remaining -= taken;
            if (_remaining == 0)
                _phase = Phase::Done;
        }
        return _phase == Phase::Done;
    }
    _buffer.append(bytes.data(), bytes.size());
    while (_phase == Phase::Head) {
        if (!readHead())
            return false;
    }
    if (_phase == Phase::LengthBody || _phase == Phase::UntilClose) {
        const QByteArray rest = std::exchange(_buffer, QByteArray());
        return feed(rest);
    }
    if (_phase != Phase::Done && !readChunked())
        return false;
    return _phase == Phase::Done;
}

bool HttpResponseReader::connectionClosed()
{
    if (_phase == Phase::UntilClose)
        _phase = Phase::Done;
    return _phase == Phase::Done;
}

// A line ending in CRLF (a bare LF is taken too), without its end; nothing while it is incomplete.
std::optional<QByteArray> HttpResponseReader::takeLine()
{
    const qsizetype end = _buffer.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    QByteArray line = _buffer.left(end);
    _buffer.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// One head, status line and headers; false while it is incomplete. An interim answer (1xx) is read
// and forgotten, and the next head is read in its place.
bool HttpResponseReader::readHead()
{
    const qsizetype end = headEnd(_buffer);
    if (end < 0 ? _buffer.size() > maxHeadBytes : end > maxHeadBytes)
        malformed("its head is too large");
    if (end < 0)
        return false;
    const std::optional<QByteArray> statusLine = takeLine();
    const QList<QByteArray> parts = statusLine->split(' ');
    if (parts.size() < 2 || !parts[0].startsWith("HTTP/1.") || parts[0].size() != 8 || !isDigits(parts[0].mid(7)) ||
        parts[1].size() != 3 || !isDigits(parts[1]))
        malformed("no status line");
    HttpResponse response;
    response.status = parts[1].toInt();
    while (true) {
        const std::optional<QByteArray> line = takeLine();
        if (!line)
            malformed("its head ends early");
        if (line->isEmpty())
            break;
        const qsizetype colon = line->indexOf(':');
        if (colon <= 0 || line->front() == ' ' || line->front() == '\t')
            malformed("a header line");
        response.headers.append({line->left(colon), line->mid(colon + 1).trimmed()});
    }
    if (response.status < 100)
        malformed("no status");
    if (response.status < 200)
        return true;
    _response = std::move(response);
    startBody();
    return true;
}

void HttpResponseReader::startBody()
{
    const int status = _response.status;
    if (!_bodyExpected || status == 204 || status == 304) {
        _phase = Phase::Done;
        return;
    }
    const QByteArray coding = _response.header("Transfer-Encoding");
    if (!coding.isEmpty()) {
        // A length beside a coding is ignored, as it must be; a body coded otherwise than chunked last
        // runs to the end of the connection.
        _phase = listEndsWith(coding, "chunked") ? Phase::ChunkSize : Phase::UntilClose;
        return;
    }
    std::optional<qint64> length;
    for (const auto& [name, value] : _response.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        if (!isDigits(value) || value.size() > 18 || (length && *length != value.toLongLong()))
            malformed("its length");
        length = value.toLongLong();
    }
    if (!length) {
        _phase = Phase::UntilClose;
        return;
    }
    if (*length > _maxBodyBytes)
        throw FormatFailure(QStringLiteral("The answer is too large"));
    _remaining = *length;
    // Sized once: grown by doubling as the bytes come, a large answer would take up to twice its size,
    // copied over again at every step.
    _response.body.reserve(qsizetype(_remaining));
    _phase = _remaining == 0 ? Phase::Done : Phase::LengthBody;
}

bool HttpResponseReader::readChunked()
{
    while (_phase != Phase::Done) {
        switch (_phase) {
        case Phase::ChunkSize: {
            const std::optional<QByteArray> line = takeLine();
            if (!line) {
                // Hex digits and an extension: a size line this long is no size line.
                if (_buffer.size() > 4096)
                    malformed("a chunk size");
                return false;
            }
            const qsizetype extension = line->indexOf(';');
            const QByteArray size = line->left(extension < 0 ? line->size() : extension).trimmed();
            const bool hex = !size.isEmpty() && size.size() <= 15 &&
                             std::all_of(size.begin(), size.end(), [](char c) { return std::isxdigit(uchar(c)); });
            if (!hex)
                malformed("a chunk size");
            _remaining = size.toLongLong(nullptr, 16);
            if (_remaining > _maxBodyBytes - _response.body.size())
                throw FormatFailure(QStringLiteral("The answer is too large"));
            _phase = _remaining == 0 ? Phase::Trailer : Phase::ChunkData;
            break;
        }
        case Phase::ChunkData: {
            if (_buffer.isEmpty())
                return false;
            const qsizetype taken = qsizetype(qMin<qint64>(_remaining, _buffer.size()));
            appendBody(QByteArrayView(_buffer).first(taken));
            _buffer.remove(0, taken);
            _remaining -= taken;
            if (_remaining == 0)
                _phase = Phase::ChunkDataEnd;
            break;
        }
        case Phase::ChunkDataEnd: {
            const std::optional<QByteArray> line = takeLine();
            if (!line && _buffer.size() > 1)
                malformed("a chunk's end");
            if (!line)
                return false;
            if (!line->isEmpty())
                malformed("a chunk's end");
            _phase = Phase::ChunkSize;
            break;
        }
        case Phase::Trailer: {
            const std::optional<QByteArray> line = takeLine();
            if (!line) {
                if (_buffer.size() > maxHeadBytes)
                    malformed("its trailer is too large");
                return false;
            }
            if (line->isEmpty())
                _phase = Phase::Done;
            break;
        }
        default:
            return _phase == Phase::Done;
        }
    }
    return true;
}

void HttpResponseReader::appendBody(QByteArrayView bytes)
{
    if (_response.body.size() + bytes.size() > _maxBodyBytes)
        throw FormatFailure(QStringLiteral("The answer is too large"));
    _response.body.append(bytes.data(), bytes.size());
}

namespace {

// Redirects are answers like any other, never followed; HTTP/1.1 only, so that each request has a
// connection the limits can watch.
QNetworkRequest wireRequest(const QUrl& url)
{
    QNetworkRequest wire(url);
    wire.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    wire.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return wire;
}

QByteArray requestBytes(const HttpRequest& request)
{
    const QUrl& url = request.url;
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());

    QByteArray bytes = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : request.headers) {
        hasLength |= name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        bytes += name + ": " + value + "\r\n";
    }
    const bool bodyMethod = request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
    if (!hasLength && (bodyMethod || !request.body.isEmpty()))
        bytes += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    if (request.connectionClose)
        bytes += "Connection: close\r\n";
    return bytes + "\r\n" + request.body;
}

// A request's header names and values must not carry line breaks, which would end the head early.
void checkHeaders(const HttpRequest& request)
{
    const auto breaks = [](const QByteArray& text) { return text.contains('\r') || text.contains('\n'); };
    if (breaks(request.method) || request.method.contains(' '))
        throw HttpProtocolFailure(QStringLiteral("Not a request method"));
    for (const auto& [name, value] : request.headers)
        if (name.isEmpty() || breaks(name) || breaks(value) || name.contains(':'))
            throw HttpProtocolFailure(QStringLiteral("Not a request header"));
}

// One request on a connection of its own: the bytes go out once, the answer is read as it comes, and
// the connection is closed whatever the outcome.
class HttpExchange {
public:
    explicit HttpExchange(HttpRequest request)
        : _request(std::move(request))
        , _reader(_request.maxBodyBytes, _request.method != "HEAD")
    {
    }

    ~HttpExchange()
    {
        // Nothing may reach this half-destroyed object from the socket's last signals.
        QObject::disconnect(&_socket, nullptr, &_context, nullptr);
        _socket.abort();
    }

    void start()
    {
        const QString scheme = _request.url.scheme();
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || _request.url.host().isEmpty())
            return fail(HttpProtocolFailure(QStringLiteral("Not an HTTP address: %1").arg(_request.url.toString())));
        try {
            checkHeaders(_request);
        } catch (const HttpProtocolFailure& failure) {
            return fail(failure);
        }
        const bool tls = scheme == QLatin1String("https");
        const QString host = _request.url.host();

        _deadline.setSingleShot(true);
        QObject::connect(&_deadline, &QTimer::timeout, &_context,
                         [this, host] { fail(TimeoutFailure(QStringLiteral("No answer from %1 in time").arg(host))); });
        _deadline.start(_request.deadline);
        if (_request.connectLimit && *_request.connectLimit < _request.deadline) {
            _connectLimit.setSingleShot(true);
            QObject::connect(&_connectLimit, &QTimer::timeout, &_context, [this, host] {
                fail(TimeoutFailure(QStringLiteral("No answer from %1 in time").arg(host)));
            });
            _connectLimit.start(*_request.connectLimit);
        }

        if (_request.owner)
            QObject::connect(_request.owner, &QObject::destroyed, &_context,
                             [this] { fail(SocketFailure(QStringLiteral("The request was abandoned"))); });

        QObject::connect(&_socket, tls ? &QSslSocket::encrypted : &QAbstractSocket::connected, &_context,
                         [this] { _socket.write(requestBytes(_request)); });
        QObject::connect(&_socket, &QIODevice::readyRead, &_context, [this] { read(); });
        QObject::connect(&_socket, &QSslSocket::sslErrors, &_context, [this](const QList<QSslError>& errors) {
            _tlsProblem = errors.isEmpty() ? QString() : errors.first().errorString();
        });
        QObject::connect(&_socket, &QAbstractSocket::errorOccurred, &_context,
                         [this](QAbstractSocket::SocketError error) { socketError(error); });
        const quint16 port = quint16(_request.url.port(tls ? 443 : 80));
        if (tls)
            _socket.connectToHostEncrypted(host, port);
        else
            _socket.connectToHost(host, port);
    }

    bool isOver() const { return _over; }
    FirstSignal& over() { return _overSignal; }

    HttpResponse result()
    {
        if (_failure)
            std::rethrow_exception(_failure);
        return _reader.response();
    }

private:
    void read()
    {
        if (_over)
            return;
        try {
            const bool complete = _reader.feed(_socket.readAll());
            if (_reader.headRead())
                _connectLimit.stop();
            if (complete)
                finish();
        } catch (const Failure&) {
            fail(std::current_exception());
        }
    }

    void socketError(QAbstractSocket::SocketError error)
    {
        if (_over)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            // What came before the end still counts; an answer that runs to the end is complete.
            read();
            if (_over)
                return;
            try {
                if (_reader.connectionClosed())
                    return finish();
            } catch (const Failure&) {
                return fail(std::current_exception());
            }
            return fail(SocketFailure(
                QStringLiteral("The connection to %1 closed before the whole answer came").arg(_request.url.host())));
        }
        const QString detail = _socket.errorString();
        switch (error) {
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            return fail(TlsFailure(_tlsProblem.isEmpty() ? detail : _tlsProblem));
        case QAbstractSocket::SocketTimeoutError:
            return fail(TimeoutFailure(detail));
        default:
            return fail(SocketFailure(detail));
        }
    }

    template <typename F> void fail(const F& failure) { fail(std::make_exception_ptr(failure)); }
    void fail(std::exception_ptr failure)
    {
        if (_over)
            return;
        _failure = std::move(failure);
        finish();
    }

    void finish()
    {
        _over = true;
        _deadline.stop();
        _connectLimit.stop();
        QObject::disconnect(&_socket, nullptr, &_context, nullptr);
        _socket.abort();
        _overSignal.fire();
    }

    HttpRequest _request;
    HttpResponseReader _reader;
    QObject _context;
    QSslSocket _socket;
    QTimer _deadline;
    QTimer _connectLimit;
    FirstSignal _overSignal;
    QString _tlsProblem;
    std::exception_ptr _failure;
    bool _over = false;
};

} // namespace

QCoro::Task<HttpResponse> sendHttp(HttpRequest request)
{
    HttpExchange exchange(std::move(request));
    exchange.start();
    if (!exchange.isOver())
        co_await exchange.over().wait();
    co_return exchange.result();
}

QCoro::Task<std::optional<QByteArray>> getStaged(StagedGet request)
{
    QNetworkAccessManager network;
    QTimer connectLimit;
    QTimer stageLimit;
    bool accepted = false;
    // Declared last so that it goes first, taking every connection to the locals above with it.
    std::unique_ptr<QNetworkReply> owned(network.get(wireRequest(request.url)));
    QNetworkReply* reply = owned.get();

    for (QTimer* timer : {&connectLimit, &stageLimit}) {
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    }
    connectLimit.start(request.limits.connect);
    stageLimit.start(request.limits.open);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&] {
        connectLimit.stop();
        stageLimit.start(request.limits.head);
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        connectLimit.stop();
        accepted = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == request.acceptedStatus;
        if (!accepted) {
            stageLimit.stop();
            // Whatever else the answer says, it is not the one expected: leave its body unread. Not
            // from inside the reply's own signal, which Qt does not expect.
            QMetaObject::invokeMethod(
                reply,
                [reply] {
                    if (!reply->isFinished())
                        reply->abort();
                },
                Qt::QueuedConnection);
            return;
        }
        stageLimit.start(request.limits.body);
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [&request, reply] {
        if (request.keepBodyUpTo <= 0)
            reply->skip(reply->bytesAvailable());
        else if (reply->bytesAvailable() > request.keepBodyUpTo)
            reply->abort();
    });
    if (request.owner)
        QObject::connect(request.owner, &QObject::destroyed, reply, &QNetworkReply::abort);

    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    if (!accepted || reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    co_return request.keepBodyUpTo <= 0 ? QByteArray() : reply->readAll();
}

} // namespace quindle
