#pragma once

#include "Async.h"
#include "Http.h"

#include <QObject>
#include <QSslSocket>
#include <QTimer>

#include <exception>
#include <functional>

namespace quindle {

// What a caller hears of an exchange as it goes, and what it wants of the answer. Each callback comes
// at most once, from the event loop, and may end the exchange but not destroy it.
struct ExchangeWatch {
    // The connection to the server stands (before any TLS handshake).
    std::function<void()> connected;
    // The whole request has gone out.
    std::function<void()> requestWritten;
    // The answer's head is in, before any of its body is read: false ends the exchange there, the
    // answer complete with its status and headers only.
    std::function<bool(const HttpResponse&)> headRead;
    // False: the body is read to its end and dropped as it comes, however large.
    bool keepBody = true;
};

// One request on a connection of its own: the bytes go out once, the answer is read as it comes, and
// the connection is closed whatever the outcome.
class HttpExchange {
public:
    explicit HttpExchange(HttpRequest request, ExchangeWatch watch = {});
    ~HttpExchange();
    HttpExchange(const HttpExchange&) = delete;
    HttpExchange& operator=(const HttpExchange&) = delete;

    void start();
    // Ends the exchange now with `failure`, unless it is over already.
    void abandon(std::exception_ptr failure);
    template <typename F> void abandon(const F& failure) { abandon(std::make_exception_ptr(failure)); }

    bool isOver() const { return _over; }
    // Completes once the exchange is over (at once if it is).
    QCoro::Task<> finished();
    // The answer, or the failure thrown again.
    HttpResponse result();

private:
    void read();
    void requestProgress();
    void socketError(QAbstractSocket::SocketError error);
    void finish();

    HttpRequest _request;
    ExchangeWatch _watch;
    HttpResponseReader _reader;
    QObject _context;
    QSslSocket _socket;
    QTimer _deadline;
    QTimer _connectLimit;
    FirstSignal _overSignal;
    QString _tlsProblem;
    std::exception_ptr _failure;
    bool _requestQueued = false;
    bool _requestWritten = false;
    bool _over = false;
};

} // namespace quindle
