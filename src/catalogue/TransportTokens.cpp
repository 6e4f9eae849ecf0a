/*
 * Looks up the fixed table of transports and turns a current-transport value into a token. The
 * value "openvpn" is not a token in the table, so it has to pass through tokenForTransport before
 * a lookup: find would return null for it and orIkev2 would take it for IKEv2.
 */
#include "TransportTokens.h"

#include "app/ProcessValues.h"
#include "storage/PreferencesManager.h"

#include <algorithm>

namespace quindle {

namespace {
// The finder's VLESS label has no blanks around the dot, unlike the other two.
constexpr std::array<TransportToken, 5> table{{
    {tokens::openvpnUdp, tokens::openvpn, tokens::udp, tokens::openvpnUdp, u"OpenVPN UDP", u"OpenVPN", u"OpenVPN UDP"},
    {tokens::openvpnTcp, tokens::openvpn, tokens::tcp, tokens::openvpnTcp, u"OpenVPN TCP", u"OpenVPN", u"OpenVPN TCP"},
    {tokens::ikev2, tokens::ikev2, {}, tokens::ikev2, u"IKEv2", u"IKEv2", u"IKEv2"},
    {tokens::vless, tokens::vless, {}, tokens::vless, u"VLESS · Reality", u"VLESS · Reality", u"VLESS·Reality"},
    {tokens::hysteria2, tokens::hysteria2, {}, tokens::hysteria2, u"Hysteria2", u"Hysteria2", u"Hysteria2"},
}};
} // namespace

const std::array<TransportToken, 5>& TransportTokens::all()
{
    return table;
}

const TransportToken* TransportTokens::find(QStringView token)
{
    const auto found =
        std::find_if(table.begin(), table.end(), [token](const auto& entry) { return entry.token == token; });
    // The pointer leads into the static table, so it stays valid for the whole run.
    return found == table.end() ? nullptr : &*found;
}

const TransportToken& TransportTokens::orIkev2(QStringView token)
{
    const TransportToken* found = find(token);
    // Dereferencing the second lookup relies on the ikev2 row being in the table.
    return found ? *found : *find(tokens::ikev2);
}

QString tokenForTransport(const QString& transport, const std::optional<QString>& openVpnProtocol)
{
    if (transport != tokens::openvpn)
        return transport;
    // An absent protocol compares unequal to "TCP", so it becomes UDP without a check of its own.
    return (openVpnProtocol == tokens::tcp ? tokens::openvpnTcp : tokens::openvpnUdp).toString();
}

QCoro::Task<QString> currentDesktopToken()
{
    const QString transport = WindowsVpnConfig::transport;
    // Other transports return before the preferences are read and so do not depend on that read.
    if (transport != tokens::openvpn)
        co_return transport;
    co_return tokenForTransport(transport, co_await PreferencesManager().getOpenVPNProtocol());
}

} // namespace quindle
