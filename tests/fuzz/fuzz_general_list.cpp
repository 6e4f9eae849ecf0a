// The general server list, from the answer's bytes to the records of every transport, as the
// per-transport build makes them: a malformed location is left out without costing the others, and
// every record is usable over the transport it was built for.

#include "FuzzTarget.h"
#include "ServerListInput.h"
#include "catalogue/ResponseText.h"
#include "catalogue/TransportTokens.h"
#include "catalogue/WindowsServerBuilder.h"
#include "core/Failure.h"
#include "core/Json.h"

#include <nlohmann/json.hpp>

using namespace quindle;

QUINDLE_FUZZ_TARGET(general_list)
{
    std::vector<json::Value> servers;
    try {
        json::Value document = json::parse(utf8Body(fuzz::listAnswer(data, size)));
        if (!document.is_object())
            return 0;
        auto found = document.find("servers");
        if (found == document.end() || !found->is_array())
            return 0;
        for (json::Value& element : *found)
            if (element.is_object())
                servers.push_back(std::move(element));
    } catch (const Failure&) {
        return 0;
    }

    WindowsServerBuilder builder(ApiService(QStringLiteral("https://api.example.net")));
    builder.servers = std::move(servers);
    builder.vlessUuid = QStringLiteral("uuid-of-alice");
    builder.hysteria2Password = QStringLiteral("alice-h2");
    // Every location has an OpenVPN configuration of each kind, so that those records are made too.
    for (const json::Value& element : builder.servers) {
        const std::optional<QString> domain = json::textOrNull(element, "domain");
        if (domain) {
            builder.udpConfigs.insert(*domain, QByteArrayLiteral("client\n"));
            builder.tcpConfigs.insert(*domain, QByteArrayLiteral("client\n"));
        }
    }
    const QString allTokens[] = {tokens::openvpnUdp.toString(), tokens::openvpnTcp.toString(),
                                 tokens::ikev2.toString(),      tokens::vless.toString(),
                                 tokens::hysteria2.toString(),  tokens::openvpn.toString()};
    for (const QString& token : allTokens) {
        for (const VpnServerPtr& server : builder.serversFor(token)) {
            FUZZ_CHECK(server && !server->domain.isEmpty());
            const bool stealth = token == tokens::vless || token == tokens::hysteria2;
            FUZZ_CHECK(bool(server->stealth) == stealth);
            FUZZ_CHECK(bool(server->openvpnClientConfig) == (token.startsWith(QLatin1String("openvpn"))));
            if (server->stealth)
                FUZZ_CHECK((server->stealth->protocol == StealthProtocol::vless) == (token == tokens::vless));
            builder.supportedTransports(server->domain);
        }
    }
    return 0;
}
