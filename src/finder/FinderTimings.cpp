/*
 * Picks the connect and stability limits for a transport token; the returned reference points into
 * this object and must not outlive it.
 */
#include "FinderTimings.h"

#include "catalogue/TransportTokens.h"

namespace quindle {

const TransportWindows& FinderTimings::windowsFor(QStringView token) const
{
    if (token == tokens::hysteria2)
        return hysteria2;
    if (token == tokens::vless)
        return vless;
    if (token == tokens::openvpnTcp)
        return openvpnTcp;
    if (token == tokens::openvpnUdp)
        return openvpnUdp;
    return ikev2;
}

} // namespace quindle
