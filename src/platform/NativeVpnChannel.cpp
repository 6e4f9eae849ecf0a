#include "NativeVpnChannel.h"

#include "HostedNativeVpnChannel.h"
#include "UnavailableNativeVpnChannel.h"

#include <memory>

// The one place that picks the system's native component: Windows' Remote Access and filtering
// platform, or Linux's strongSwan and nftables (where no charon answers, IKEv2 says it is not
// available). Elsewhere there is none, and IKEv2 and the kill switch say so instead of pretending.
#if defined(Q_OS_WIN)
#include "win/WinVpnHost.h"
namespace quindle {
namespace {
const HostedNativeVpnChannel::HostMaker systemHost = [](nativevpn::HostEvents& events) {
    return std::make_unique<winvpn::WinVpnHost>(events);
};
} // namespace
} // namespace quindle
#elif defined(Q_OS_LINUX)
#include "linux/LinuxVpnHost.h"
namespace quindle {
namespace {
const HostedNativeVpnChannel::HostMaker systemHost = [](nativevpn::HostEvents& events) {
    return std::make_unique<linuxvpn::LinuxVpnHost>(events);
};
} // namespace
} // namespace quindle
#else
namespace quindle {
namespace {
const HostedNativeVpnChannel::HostMaker systemHost;
} // namespace
} // namespace quindle
#endif

namespace quindle {
namespace {

std::unique_ptr<NativeVpnChannel> makeNativeVpnChannel()
{
    if (!systemHost)
        return std::make_unique<UnavailableNativeVpnChannel>();
    return std::make_unique<HostedNativeVpnChannel>(systemHost);
}

} // namespace
} // namespace quindle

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
    : ScopedOverride(overridingChannel(), &channel)
{
}

} // namespace quindle
