#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quindle {

// One transport as the rest of the client names, saves and shows it.
struct TransportToken {
    QStringView token;
    // What a switch to it saves as "vpn_transport", and as "openvpn_protocol" (empty: left as is).
    QStringView savedTransport;
    QStringView savedOpenVpnProtocol;
    // Its key in a general-list element's "protocols" map.
    QStringView protocolsKey;
    QStringView homeLabel;
    QStringView connectLogLabel;
    QStringView finderLabel;
};

namespace tokens {
inline constexpr QStringView openvpnUdp = u"openvpn_udp";
inline constexpr QStringView openvpnTcp = u"openvpn_tcp";
inline constexpr QStringView ikev2 = u"ikev2";
inline constexpr QStringView vless = u"vless";
inline constexpr QStringView hysteria2 = u"hysteria2";
// The current-transport value both OpenVPN tokens share; the saved protocol tells them apart.
inline constexpr QStringView openvpn = u"openvpn";
inline constexpr QStringView udp = u"UDP";
inline constexpr QStringView tcp = u"TCP";
} // namespace tokens

// The one table of transports that every screen and switch reads.
class TransportTokens {
public:
    static const std::array<TransportToken, 5>& all();
    // The entry of an exact token, or null.
    static const TransportToken* find(QStringView token);
    // The entry of a token, where every text that is not one of the five counts as IKEv2.
    static const TransportToken& orIkev2(QStringView token);
};

// The token for a current-transport value: "openvpn" splits by the saved OpenVPN protocol (only
// "TCP" means TCP; anything else, or nothing saved, means UDP); other values are tokens already.
QString tokenForTransport(const QString& transport, const std::optional<QString>& openVpnProtocol);

// The token of the current transport, reading the saved OpenVPN protocol when it matters.
QCoro::Task<QString> currentDesktopToken();

} // namespace quindle
