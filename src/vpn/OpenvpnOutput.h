#pragma once

#include <QStringView>

namespace quindle {

// What a line of openvpn's output means for the tunnel.
enum class OpenvpnLine { Other, Completed, AuthFailed, AdapterNeedsRepair, AdapterUnusable, ConnectionLost };

// The meaning of one output line. openvpn quotes what the peer sent (its certificate's names, the
// options it pushed, the reason it gave for a refusal) inside its own lines, so the tunnel's state is
// read only from lines that are openvpn's own words throughout: the completion and the refusal are
// whole messages, and lines that quote the peer never change the state.
OpenvpnLine classifyOpenvpnLine(QStringView line);

// The message of a line without the time stamp openvpn writes in front of it on a pipe
// ("2027-01-01 23:56:35 ", with " us=…" at higher verbosity, which a server may push).
QStringView openvpnMessage(QStringView line);

} // namespace quindle
