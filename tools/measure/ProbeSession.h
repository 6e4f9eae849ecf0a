#pragma once

#include <QCoroTask>

namespace quindle::probe {

// Stores what a signed-in user with an active plan has, through the default secret backend: the
// session, a membership valid for years with its VPN password, the stealth credentials, and the
// Pathfinder offer as already shown, so that the dashboard comes up without a network call.
QCoro::Task<> storeSignedInUser();

} // namespace quindle::probe
