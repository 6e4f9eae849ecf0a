/*
 * Carries one HTTP/1.1 request over its own socket and turns every ending into either a response
 * or a stored exception. start() validates the request, arms the timers and wires the socket's
 * signals; the request is written once the connection, or for https the TLS handshake, is ready.
 * Arriving bytes pass through read() into _reader, which decides when the answer is complete.
 * Success and failure both end in finish(), which sets _over, the flag the handlers test before
 * acting. A caller runs start(), awaits finished(), then takes result().
 */
#include "HttpExchange.h"

#include "Failure.h"

namespace quindle {

namespace {

QByteArray requestBytes(const HttpRequest& request)
{
    const QUrl& url = request.url;
    // What remains is the path and query. An empty path with a query leaves "?a=1", which becomes
    // "/?a=1" below, since a request target has to begin with a slash.
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // Only an IPv6 literal has a colon here, as QUrl returns it without brackets. They keep the
    // address apart from the port: "::1" on port 8080 becomes "[::1]:8080".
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
    // A caller's own Content-Length is left to stand alone. An empty POST still sends
    // "Content-Length: 0", while a GET without a body sends no length.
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
    // requestBytes() joins these parts unescaped, so this check has to come first. A space in the
    // method would shift the fields of the request line, and a colon in a name would end that name
    // early.
    if (breaks(request.method) || request.method.contains(' '))
        throw HttpProtocolFailure(QStringLiteral("Not a request method"));
    for (const auto& [name, value] : request.headers)
        if (name.isEmpty() || breaks(name) || breaks(value) || name.contains(':'))
            throw HttpProtocolFailure(QStringLiteral("Not a request header"));
}

} // namespace

HttpExchange::HttpExchange(HttpRequest request, ExchangeWatch watch)
    : _request(std::move(request))
    , _watch(std::move(watch))
    , _reader(_request.maxBodyBytes, _request.method != "HEAD")
{
    if (!_watch.keepBody)
        _reader.dropBody();
    // Runs inside _reader.feed() once the final head is parsed; interim 1xx answers don't reach
    // it. The connect limit therefore covers everything up to the head, and the body is bound by
    // the deadline alone.
    _reader.setHeadCheck([this](const HttpResponse& head) {
        _connectLimit.stop();
        return !_watch.headRead || _watch.headRead(head);
    });
}

HttpExchange::~HttpExchange()
{
    // Nothing may reach this half-destroyed object from the socket's last signals.
    QObject::disconnect(&_socket, nullptr, &_context, nullptr);
    _socket.abort();
}

void HttpExchange::start()
{
    // A request refused here ends through abandon(), so the caller meets the failure in result()
    // and not as an exception from start().
    const QString scheme = _request.url.scheme();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || _request.url.host().isEmpty())
        return abandon(HttpProtocolFailure(QStringLiteral("Not an HTTP address: %1").arg(_request.url.toString())));
    try {
        checkHeaders(_request);
    } catch (const HttpProtocolFailure& failure) {
        return abandon(failure);
    }
    const bool tls = scheme == QLatin1String("https");
    const QString host = _request.url.host();

    _deadline.setSingleShot(true);
    QObject::connect(&_deadline, &QTimer::timeout, &_context,
                     [this, host] { abandon(TimeoutFailure(QStringLiteral("No answer from %1 in time").arg(host))); });
    _deadline.start(_request.deadline);
    // A limit equal to the deadline or longer could not end the exchange any sooner, so its timer
    // stays off.
    if (_request.connectLimit && *_request.connectLimit < _request.deadline) {
        _connectLimit.setSingleShot(true);
        QObject::connect(&_connectLimit, &QTimer::timeout, &_context, [this, host] {
            abandon(TimeoutFailure(QStringLiteral("No answer from %1 in time").arg(host)));
        });
        _connectLimit.start(*_request.connectLimit);
    }

    if (_request.owner)
        QObject::connect(_request.owner, &QObject::destroyed, &_context,
                         [this] { abandon(SocketFailure(QStringLiteral("The request was abandoned"))); });

    // Connected before the handler that writes: over plain http both hang on the same signal and
    // Qt calls them in this order, so the watcher hears of the connection before the request is
    // queued.
    QObject::connect(&_socket, &QAbstractSocket::connected, &_context, [this] {
        if (_watch.connected)
            _watch.connected();
    });
    QObject::connect(&_socket, tls ? &QSslSocket::encrypted : &QAbstractSocket::connected, &_context, [this] {
        _requestQueued = true;
        _socket.write(requestBytes(_request));
    });
    QObject::connect(&_socket, &QIODevice::bytesWritten, &_context, [this] { requestProgress(); });
    QObject::connect(&_socket, &QIODevice::readyRead, &_context, [this] { read(); });
    // Only the first error's text is kept. The errors are not ignored, so the handshake fails and
    // socketError() reports this text.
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

QCoro::Task<> HttpExchange::finished()
{
    if (!_over)
        co_await _overSignal.wait();
}

// Meaningful only once the exchange is over; earlier it would return whatever part of the answer
// has been read.
HttpResponse HttpExchange::result()
{
    if (_failure)
        std::rethrow_exception(_failure);
    return _reader.response();
}

void HttpExchange::read()
{
    if (_over)
        return;
    try {
        if (_reader.feed(_socket.readAll()))
            finish();
    } catch (const Failure&) {
        abandon(std::current_exception());
    }
}

void HttpExchange::requestProgress()
{
    // bytesWritten can come several times for one request, so only an empty write buffer counts as
    // sent. Without _requestQueued, a signal before the write would find the buffer empty too.
    if (_over || !_requestQueued || _requestWritten || _socket.bytesToWrite() > 0)
        return;
    _requestWritten = true;
    if (_watch.requestWritten)
        _watch.requestWritten();
}

void HttpExchange::socketError(QAbstractSocket::SocketError error)
{
    if (_over)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // What came before the end still counts; an answer that runs to the end is complete.
        read();
        if (_over)
            return;
        try {
            // With a Content-Length of 100 and 60 bytes received this is false, and the exchange
            // fails; a body with neither length nor chunked coding is complete at the close.
            if (_reader.connectionClosed())
                return finish();
        } catch (const Failure&) {
            return abandon(std::current_exception());
        }
        return abandon(SocketFailure(
            QStringLiteral("The connection to %1 closed before the whole answer came").arg(_request.url.host())));
    }
    const QString detail = _socket.errorString();
    switch (error) {
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return abandon(TlsFailure(_tlsProblem.isEmpty() ? detail : _tlsProblem));
    case QAbstractSocket::SocketTimeoutError:
        return abandon(TimeoutFailure(detail));
    default:
        return abandon(SocketFailure(detail));
    }
}

void HttpExchange::abandon(std::exception_ptr failure)
{
    if (_over)
        return;
    // Stored before finish() wakes those waiting, who may ask for result() straight away. The
    // first outcome stands, and later failures are dropped.
    _failure = std::move(failure);
    finish();
}

void HttpExchange::finish()
{
    // Set first, so that a handler reached during the teardown sees the exchange as over. The
    // signals are cut before abort() so its own don't come back here, and the wake-up comes last,
    // when the state is final.
    _over = true;
    _deadline.stop();
    _connectLimit.stop();
    QObject::disconnect(&_socket, nullptr, &_context, nullptr);
    _socket.abort();
    _overSignal.fire();
}

} // namespace quindle
