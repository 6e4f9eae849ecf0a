#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace quindle {

// Turns a server's OpenVPN client configuration into the file the tunnel runs with. The configuration
// comes from the network and openvpn runs with the rights to change the system's routes, so only the
// directives a client needs to reach its server are kept (an allow-list), each read the way openvpn
// itself reads it (a leading "--", quotes, backslashes, a byte-order mark), inline blocks included.
// Keys and certificates are kept only as inline blocks: their one-line form names a file on this
// machine. Lines openvpn could read differently from us (too long for its line buffer, a NUL, a
// quoting error) are left out too. The credential directive goes without a word (the command line
// names our own file), ChaCha20-Poly1305 leaves the data-channel cipher lists, and the result ends
// with one line feed.
struct OpenvpnRewrite {
    QString config;
    // The names of the directives and blocks left out, each once, in the order first met; never
    // their arguments or content.
    QStringList dropped;
};

// The name a line goes by in OpenvpnRewrite::dropped when no name read from it could be trusted.
inline constexpr QLatin1String unreadableOpenvpnLine{"(unreadable line)"};

OpenvpnRewrite rewriteOpenvpnConfigReporting(const QString& config);
QString rewriteOpenvpnConfig(const QString& config);

} // namespace quindle
