/*
 * Passes named calls from the event loop to the native VPN host and brings answers and events back
 * from the host's thread. invokeMethod picks the host request by name and gives it a reply that
 * fills a promise; the coroutine waits on that promise's future and turns the answer into a value
 * or an exception. Status and log events take another path: Events queues them to the channel's
 * thread, where they leave as signals.
 */
#include "HostedNativeVpnChannel.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

namespace quindle {

namespace {

// A missing key gives an empty string, because value() then returns an invalid QVariant; no error
// is raised here.
std::string text(const QVariantMap& arguments, const QString& key)
{
    return arguments.value(key).toString().toStdString();
}

// Likewise false for a missing key, so a call without "killSwitch" asks for none.
bool flag(const QVariantMap& arguments, const QString& key)
{
    return arguments.value(key).toBool();
}

// Hands the component's answer to the event loop through a promise, which is safe across threads. A
// call that the component drops unanswered (it only does so while it shuts down) still ends.
class PendingAnswer {
public:
    PendingAnswer() { _promise.start(); }
    ~PendingAnswer()
    {
        if (!_delivered)
            deliver(nativevpn::Answer::refusal("ABANDONED", "The VPN component stopped before it answered"));
    }

    QFuture<nativevpn::Answer> future() { return _promise.future(); }

    void deliver(nativevpn::Answer answer)
    {
        // Set first, so that the destructor does not add a second answer.
        _delivered = true;
        _promise.addResult(std::move(answer));
        _promise.finish();
    }

private:
    QPromise<nativevpn::Answer> _promise;
    bool _delivered = false;
};

} // namespace

// The component's events arrive on its thread; the channel's signals go out on the event loop's.
class HostedNativeVpnChannel::Events : public nativevpn::HostEvents {
public:
    explicit Events(HostedNativeVpnChannel& channel)
        : _channel(channel)
    {
    }

    void status(const std::string& text) override
    {
        // The text is converted and captured by value because the reference ends with this call,
        // while the lambda runs later. With the channel as context object, Qt drops events still
        // queued when the channel is destroyed.
        QMetaObject::invokeMethod(
            &_channel,
            [channel = &_channel, value = QString::fromStdString(text)] { Q_EMIT channel->statusEvent(value); },
            Qt::QueuedConnection);
    }

    void log(const std::string& line) override
    {
        QMetaObject::invokeMethod(
            &_channel, [channel = &_channel, value = QString::fromStdString(line)] { Q_EMIT channel->logEvent(value); },
            Qt::QueuedConnection);
    }

private:
    HostedNativeVpnChannel& _channel;
};

// The host gets a reference to _events, so _events must be declared before _host: it is then built
// first and destroyed last, and the host can still report events while it shuts down.
HostedNativeVpnChannel::HostedNativeVpnChannel(const HostMaker& makeHost, QObject* parent)
    : NativeVpnChannel(parent)
    , _events(std::make_unique<Events>(*this))
    , _host(makeHost(*_events))
{
}

// Defined here because Events is incomplete in the header, and unique_ptr needs the full type to
// delete it.
HostedNativeVpnChannel::~HostedNativeVpnChannel() = default;

QCoro::Task<QVariant> HostedNativeVpnChannel::invokeMethod(QString method, QVariantMap arguments)
{
    auto pending = std::make_shared<PendingAnswer>();
    QFuture<nativevpn::Answer> answered = pending->future();
    nativevpn::Reply reply = [pending](nativevpn::Answer answer) { pending->deliver(std::move(answer)); };

    // Exactly one branch takes the reply. An unknown name also goes to the host, so its outcome
    // comes back the same way.
    if (method == u"startVpn")
        _host->startVpn({.entry = text(arguments, QStringLiteral("name")),
                         .username = text(arguments, QStringLiteral("username")),
                         .password = text(arguments, QStringLiteral("password")),
                         .killSwitch = flag(arguments, QStringLiteral("killSwitch")),
                         .allowLan = flag(arguments, QStringLiteral("allowLan")),
                         .serverIp = text(arguments, QStringLiteral("serverIp"))},
                        std::move(reply));
    else if (method == u"stopVpn")
        _host->stopVpn(std::move(reply));
    else if (method == u"enableKillSwitch")
        _host->enableKillSwitch({.serverIp = text(arguments, QStringLiteral("serverIp")),
                                 .allowLan = flag(arguments, QStringLiteral("allowLan"))},
                                std::move(reply));
    else if (method == u"disableKillSwitch")
        _host->disableKillSwitch(std::move(reply));
    else if (method == u"restoreConnection")
        _host->restoreConnection({.killSwitch = flag(arguments, QStringLiteral("killSwitch")),
                                  .serverIp = text(arguments, QStringLiteral("serverIp")),
                                  .allowLan = flag(arguments, QStringLiteral("allowLan"))},
                                 std::move(reply));
    else if (method == u"provisionProfile")
        _host->provisionProfile({.entry = text(arguments, QStringLiteral("name")),
                                 .serverAddress = text(arguments, QStringLiteral("serverAddress"))},
                                std::move(reply));
    else
        _host->unknownMethod(method.toStdString(), std::move(reply));

    const nativevpn::Answer answer = co_await answered;
    if (answer.refused)
        throw NativeVpnFailure(QString::fromStdString(answer.code), QString::fromStdString(answer.message));
    if (answer.value)
        co_return QVariant(*answer.value);
    // Success without a value gives an invalid QVariant, while a refusal has already thrown above.
    co_return QVariant();
}

} // namespace quindle
