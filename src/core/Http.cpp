#include "Http.h"

#include "Failure.h"
#include "HttpExchange.h"

#include <QTimer>

#include <algorithm>

namespace quindle {

QCoro::Task<HttpResponse> sendHttp(HttpRequest request)
{
    HttpExchange exchange(std::move(request));
    exchange.start();
    co_await exchange.finished();
    co_return exchange.result();
}

namespace {

// A GET whose stages each have a limit of their own. Reaching the server and opening the request (the
// connection included) are timed from the start side by side; the head's wait from the moment the
// whole request is out; the body's from the head on, and only for the accepted status: any other
// answer ends at its head.
class StagedExchange {
public:
    explicit StagedExchange(const StagedGet& request)
        : _limits(request.limits)
        , _acceptedStatus(request.acceptedStatus)
        , _exchange(wireRequest(request), watch(request.keepBodyUpTo > 0))
    {
        for (QTimer* timer : {&_connectLimit, &_stageLimit}) {
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, &_context, [this] {
                _exchange.abandon(TimeoutFailure(QStringLiteral("A stage of the request took too long")));
            });
        }
    }

    void start()
    {
        _connectLimit.start(_limits.connect);
        _stageLimit.start(_limits.open);
        _exchange.start();
    }

    QCoro::Task<> finished() { return _exchange.finished(); }

    std::optional<QByteArray> answer()
    {
        try {
            const HttpResponse response = _exchange.result();
            if (response.status == _acceptedStatus)
                return response.body;
        } catch (const Failure&) {
        }
        return std::nullopt;
    }

private:
    HttpRequest wireRequest(const StagedGet& request) const
    {
        HttpRequest wire;
        wire.url = request.url;
        wire.connectionClose = true;
        // The sum of the stages: it never cuts one short, and holds should a stage's timer not.
        wire.deadline = std::max(_limits.connect, _limits.open) + _limits.head + _limits.body;
        if (request.keepBodyUpTo > 0)
            wire.maxBodyBytes = request.keepBodyUpTo;
        wire.owner = request.owner;
        return wire;
    }

    ExchangeWatch watch(bool keepBody)
    {
        ExchangeWatch watch;
        watch.keepBody = keepBody;
        watch.connected = [this] { _connectLimit.stop(); };
        watch.requestWritten = [this] {
            // A server may answer before the whole request is out; its head's stage is over then.
            if (!_headIn)
                _stageLimit.start(_limits.head);
        };
        watch.headRead = [this](const HttpResponse& head) {
            _headIn = true;
            if (head.status != _acceptedStatus)
                return false;
            _stageLimit.start(_limits.body);
            return true;
        };
        return watch;
    }

    const StageLimits _limits;
    const int _acceptedStatus;
    QObject _context;
    QTimer _connectLimit;
    QTimer _stageLimit;
    bool _headIn = false;
    // Declared last so that it goes first, before anything its callbacks reach.
    HttpExchange _exchange;
};

} // namespace

QCoro::Task<std::optional<QByteArray>> getStaged(StagedGet request)
{
    StagedExchange exchange(request);
    exchange.start();
    co_await exchange.finished();
    co_return exchange.answer();
}

} // namespace quindle
