#pragma once

#include "core/Failure.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace quindle {

// What the browser step hands back: the authorisation code and the state it returned.
struct WebAuthCallback {
    QString code;
    QString state;
};

// The browser step failed; the message is meant for the user.
class WebAuthFailedException : public Failure {
public:
    using Failure::Failure;
};

// The user abandoned the browser step.
class WebAuthCancelledException : public Failure {
public:
    WebAuthCancelledException();
};

// How the sign-in controller gets an authorisation code from the browser, without knowing the
// mechanism. The caller's order is always prepare, authenticate, dispose.
class WebAuthTransport {
public:
    virtual ~WebAuthTransport();
    // Completes with the redirect address the authorisation page must send the browser back to.
    virtual QCoro::Task<QString> prepare() = 0;
    virtual QCoro::Task<WebAuthCallback> authenticate(QUrl authorizeUri) = 0;
    // Safe at any moment, repeatedly, and before prepare().
    virtual QCoro::Task<> dispose() = 0;
};

} // namespace quindle
