#pragma once

#include "core/ProviderContainer.h"
#include "core/StateHolder.h"

#include <QCoroTask>
#include <QString>

namespace quindle {

// The transport the VPN manager is built for: "openvpn", "ikev2", "vless" or "hysteria2". A plain
// process-wide value; readers read it when they need it.
struct WindowsVpnConfig {
    static QString transport;
    // Takes the saved transport, when one was saved, before anything builds a VPN manager.
    static QCoro::Task<> warm();
};

// The origin the account requests go to: the web origin, or the backend API origin after an
// e-mail-code sign-in.
QString& activeSignInBaseUrl();

// The selected page of the main layout: 0 the dashboard, 1 the settings.
using NavIndex = ValueHolder<int>;
extern const Provider<NavIndex> navIndexProvider;

} // namespace quindle
