#pragma once

#include "core/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace quindle::demo {

struct DemoLocation {
    QString city;
    QString country;
    QString countryCode;
    double latitude = 0;
    double longitude = 0;
    bool p2p = false;
    bool streaming = false;
    // A location under maintenance is listed but not offered.
    bool online = true;
};

// Every location the demo lists, in real cities.
const QList<DemoLocation>& demoLocations();
// The host name that is the location's key, under the reserved .test domain.
QString domainOf(const DemoLocation& location);

// What the OpenVPN servers offer: the configuration a client of each protocol gets.
struct OpenvpnOffer {
    QString udpConfig;
    QString tcpConfig;
    quint16 port = 0;
};

// The two server lists. Every location is served by this machine: each lists 127.0.0.1 as its
// address, so nothing the client does with it leaves the machine.
class DemoCatalogue {
public:
    // Ports on 127.0.0.1 where the stealth transports are listed; nothing serves them.
    static constexpr quint16 vlessPort = 47820;
    static constexpr quint16 hysteriaPort = 47821;

    explicit DemoCatalogue(std::optional<OpenvpnOffer> openvpn = std::nullopt);

    // The general list: {"servers": [...]}.
    json::Value servers() const;
    // The OpenVPN list of one protocol ("UDP" or "TCP"): {"data": [...]}; empty without servers.
    json::Value serversWithConfig(const QString& protocol) const;

private:
    std::optional<OpenvpnOffer> _openvpn;
};

} // namespace quindle::demo
