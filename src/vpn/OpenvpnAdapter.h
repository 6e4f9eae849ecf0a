#pragma once

#include "OpenvpnLayout.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace quindle {

// The Windows side of the OpenVPN tunnel: the DCO network adapter (made and repaired with tapctl.exe
// and pnputil) and the half-default routes a previous tunnel may have left behind. Each step is a
// coroutine that holds its own copy of what it needs, so it may outlive the driver that started it.
struct OpenvpnAdapter {
    OpenvpnLayout layout;
    OpenvpnTimings timings;
    // Receives the progress lines for the connection log.
    std::function<void(const QString&)> log;

    // Makes sure the adapter exists, installing the driver package once when creation fails. Fails
    // with the reason ("tapctl.exe not found at …", "Could not create the VPN network adapter: …").
    static QCoro::Task<> ensure(OpenvpnAdapter adapter);
    // Deletes and re-creates the adapter. Fails with "adapter rebuild failed: …".
    static QCoro::Task<> repair(OpenvpnAdapter adapter);
    static QCoro::Task<> clearStaleRedirectRoutes(OpenvpnAdapter adapter);
};

} // namespace quindle
