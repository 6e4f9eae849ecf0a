#include "NativeVpnChannel.h"

#include "UnavailableNativeVpnChannel.h"

#include <memory>

// The one place that picks the system's channel.
#ifdef Q_OS_WIN
#include "win/WindowsNativeVpnChannel.h"
namespace quindle {
namespace {
std::unique_ptr<NativeVpnChannel> makeNativeVpnChannel()
{
    return std::make_unique<WindowsNativeVpnChannel>();
}
} // namespace
} // namespace quindle
#else
namespace quindle {
namespace {
// Elsewhere there is no host component: IKEv2 and the kill switch say so instead of pretending.
std::unique_ptr<NativeVpnChannel> makeNativeVpnChannel()
{
    return std::make_unique<UnavailableNativeVpnChannel>();
}
} // namespace
} // namespace quindle
#endif

namespace quindle {

NativeVpnFailure::NativeVpnFailure(QString code, QString message, QVariant details)
    : Failure(message.isEmpty() ? code : message)
    , _code(std::move(code))
    , _details(std::move(details))
{
}

NativeVpnChannel::NativeVpnChannel(QObject* parent)
    : QObject(parent)
{
}

NativeVpnChannel::~NativeVpnChannel() = default;

namespace {

NativeVpnChannel*& overridingChannel()
{
    static NativeVpnChannel* channel = nullptr;
    return channel;
}

} // namespace

NativeVpnChannel& nativeVpnChannel()
{
    if (NativeVpnChannel* chosen = overridingChannel())
        return *chosen;
    // Kept to the very end of the process: subscribers hold on to it until then.
    static NativeVpnChannel* const channel = makeNativeVpnChannel().release();
    return *channel;
}

NativeVpnChannelOverride::NativeVpnChannelOverride(NativeVpnChannel& channel)
    : _previous(std::exchange(overridingChannel(), &channel))
{
}

NativeVpnChannelOverride::~NativeVpnChannelOverride()
{
    overridingChannel() = _previous;
}

} // namespace quindle
