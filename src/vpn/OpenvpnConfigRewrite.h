#pragma once

#include <QString>

namespace quindle {

// Turns a server's OpenVPN client configuration into the file the tunnel runs with: the credential
// directive goes (the command line names our own file), ChaCha20-Poly1305 leaves the data-channel
// cipher lists, and the result ends with one line feed.
//
// The configuration comes from the network, and openvpn can run programs, load libraries and move
// its files or management port at a configuration's word. Every such directive is removed, with the
// directive read the way openvpn itself reads it (a leading "--", quotes, backslashes, a byte-order
// mark, any letter case), including inline blocks named after one. Lines openvpn could read
// differently from us (too long for its line buffer, a NUL, a quoting error) are removed as well.
// The content of other inline blocks (<ca>, <tls-crypt>, ...) is kept unchanged.
QString rewriteOpenvpnConfig(const QString& config);

} // namespace quindle
