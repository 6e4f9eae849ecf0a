#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

namespace quindle {

class LineReadingProcess;

// What the tunnel drivers share around their children: the account's VPN credentials, the secrets
// a child is handed, and how a child is ended.

struct VpnCredentials {
    QString username;
    QString password;
};

// The user name from the preferences and the password from there too when an older installation
// left it in plain text, else from the secure store; nothing when either is missing or empty. A
// store that cannot be read fails with its own failure.
QCoro::Task<std::optional<VpnCredentials>> readVpnCredentials();

// 8 bytes from the system's secure random source as 16 lowercase hexadecimal digits, new at each call.
QString randomHexSecret();

// Asks `child` to end, waits up to `grace`, and kills it when it has not gone by then, waiting up to
// `killWait` for that. A child can only be asked where the system itself can ask a console program
// to end: on Windows there is no such request (a close message goes to windows, which a console
// program has none of), so it is killed at once. What decides is the system the client runs on,
// never the platform profile chosen for it.
QCoro::Task<> endChild(QPointer<LineReadingProcess> child, std::chrono::milliseconds grace,
                       std::chrono::milliseconds killWait);

} // namespace quindle
