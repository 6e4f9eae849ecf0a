#include "NativeVpnChannel.h"

#include "UnavailableNativeVpnChannel.h"

#include <memory>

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

std::unique_ptr<NativeVpnChannel> makeNativeVpnChannel()
{
#ifdef Q_OS_WIN
    // The host component that dials IKEv2 is not part of this build; until it is, Windows answers
    // like every other system instead of pretending to dial.
    return std::make_unique<UnavailableNativeVpnChannel>();
#else
    return std::make_unique<UnavailableNativeVpnChannel>();
#endif
}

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
