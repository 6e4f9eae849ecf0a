#pragma once

#include "core/ByteSpool.h"
#include "core/Json.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace quindle {

enum class StealthProtocol { vless, hysteria2 };

// The extra parameters of a VLESS-Reality or Hysteria2 endpoint.
struct StealthEndpoint {
    StealthProtocol protocol = StealthProtocol::vless;
    QString domain;
    int port = 443;
    QString credential;
    std::optional<QString> serverName;
    std::optional<QString> flow;
    std::optional<QString> publicKey;
    std::optional<QString> shortId;
    std::optional<QString> fingerprint;
};

// One connectable location, built for one transport. Made once and shared read-only through
// VpnServerPtr; two records stand for the same location when their domains are equal, while the
// sidebar tells rows apart by pointer identity. Build one by name with designated initialisers:
// VpnServer{.domain = ..., .ip = ..., .name = ..., .countryCode = ..., .city = ..., .country = ...}.
struct VpnServer {
    QString domain;
    QString ip;
    QString name;
    QString countryCode;
    QString city;
    QString country;
    // UTF-8, as it arrived: a list holds one of these of several kilobytes per location, and only the
    // connected one is ever read (by the OpenVPN driver, which writes it out as bytes anyway), so a
    // built list keeps them in a temporary file rather than in memory.
    std::optional<SpooledBytes> openvpnClientConfig;
    std::optional<int> port;
    std::optional<QString> sni;
    std::optional<StealthEndpoint> stealth;
    bool p2p = false;
    bool streaming = false;
    std::optional<double> latitude;
    std::optional<double> longitude;

    // From one element of the servers-with-config list. Fails with a FormatFailure when a required
    // text is missing or of another kind.
    static VpnServer fromJson(const json::Value& element);

    // From one element of the general server list. Fails with a FormatFailure when a text member
    // holds another kind of value.
    static VpnServer fromApiServer(const json::Value& element, std::optional<SpooledBytes> openvpnClientConfig,
                                   std::optional<StealthEndpoint> stealth);
};

using VpnServerPtr = std::shared_ptr<const VpnServer>;

inline VpnServerPtr share(VpnServer server)
{
    return std::make_shared<const VpnServer>(std::move(server));
}

} // namespace quindle
