#pragma once

#include "core/ProviderContainer.h"

#include <QCoroTask>
#include <QString>

namespace quindle {

// Switches the whole client to another transport: stops an active tunnel, saves the choice, makes
// it current, replaces the VPN manager (the session log stays) and, with `refetch`, rebuilds the
// location list for it. Any text that is not one of the five tokens counts as IKEv2. Failures of
// the preferences and of the list fetch reach the caller. `ref` must outlive the switch.
QCoro::Task<> applyWindowsTransport(ProviderContainer& ref, QString token, bool refetch = true);

// The switch without rebuilding the location list.
QCoro::Task<> applyDesktopTransport(ProviderContainer& ref, QString token);

} // namespace quindle
