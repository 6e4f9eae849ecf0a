#pragma once

#include <QCoroTask>
#include <QObject>

namespace quindle {

// Opens the service's subscription page in the browser. When that fails and `screen` still exists,
// the screen gets a transient message naming the address.
QCoro::Task<> openWebSubscription(QObject* screen);
QCoro::Task<> presentPaywallFlow(QObject* screen);

} // namespace quindle
