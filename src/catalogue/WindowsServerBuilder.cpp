#include "WindowsServerBuilder.h"

#include "FieldRules.h"
#include "TransportTokens.h"
#include "core/Async.h"
#include "core/Failure.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace quindle {

namespace {

// Used when a stealth endpoint gives no usable port.
constexpr int defaultPort = 443;

std::string protocolsKeyText(QStringView key)
{
    return key.toString().toStdString();
}

// "protocols" may be missing or null (offers nothing); any other kind than a map is malformed.
const json::Value* protocolsOf(const json::Value& element)
{
    const json::Value* protocols = json::member(element, "protocols");
    if (!protocols || protocols->is_null())
        return nullptr;
    if (!protocols->is_object())
        throw FormatFailure(QStringLiteral("Expected a map or null for \"protocols\""));
    return protocols;
}

template <typename Text> bool nonEmpty(const std::optional<Text>& text)
{
    return text && !text->isEmpty();
}

} // namespace

WindowsServerBuilder::WindowsServerBuilder(ApiService api, Timings timings)
    : api(std::move(api))
    , _timings(timings)
{
}

// The lists are fetched one after another, each under its own limit, so with the default timings a
// load of all three may take close to 60 seconds.
QCoro::Task<> WindowsServerBuilder::load(std::optional<QString> hysteria2Password, std::optional<QString> vlessUuid,
                                         std::optional<QSet<QString>> transports)
{
    // Awaited before any member changes: a failure here leaves the former list, credentials and
    // configurations in place.
    servers = co_await withDeadline(api.fetchAllServers(), _timings.generalListLimit,
                                    QStringLiteral("The server list did not arrive in time"));
    this->hysteria2Password = std::move(hysteria2Password);
    this->vlessUuid = std::move(vlessUuid);
    // An absent set wants both configuration lists; a present but empty set wants neither.
    const auto wants = [&transports](QStringView token) {
        return !transports || transports->contains(token.toString());
    };
    // Plain "openvpn" runs on the UDP configurations, in step with _protoKey and _build. A list
    // that is not wanted keeps its former content.
    if (wants(tokens::openvpnUdp) || (transports && transports->contains(tokens::openvpn.toString())))
        udpConfigs = co_await _fetchOvpnConfigs(tokens::udp.toString());
    if (wants(tokens::openvpnTcp))
        tcpConfigs = co_await _fetchOvpnConfigs(tokens::tcp.toString());
}

QCoro::Task<ConfigTable> WindowsServerBuilder::_fetchOvpnConfigs(QString protocol) const
{
    const QList<VpnServer> records =
        co_await withDeadline(api.fetchOpenVpnServers(protocol), _timings.configListLimit,
                              QStringLiteral("The %1 configuration list did not arrive in time").arg(protocol));
    ConfigTable configs;
    configs.reserve(records.size());
    ByteSpool spool;
    for (const VpnServer& record : records)
        if (nonEmpty(record.openvpnClientConfig))
            configs.insert(record.domain, spool.keep(record.openvpnClientConfig->bytes()));
    co_return configs;
}

QList<VpnServerPtr> WindowsServerBuilder::serversFor(const QString& token) const
{
    return searchableFor(token).servers();
}

LocationSearch WindowsServerBuilder::searchableFor(const QString& token) const
{
    LocationSearch records;
    records.reserve(qsizetype(servers.size()));
    const std::string protocolsKey = protocolsKeyText(_protoKey(token));
    // Where the configuration after the last one found lies.
    qsizetype nextConfig = 0;
    for (const json::Value& element : servers) {
        try {
            if (auto record = _build(element, token, protocolsKey, nextConfig))
                records.append(share(std::move(*record)));
        } catch (const std::exception&) {
            // One malformed location must not cost the user every other one.
        }
    }
    return records;
}

QStringList WindowsServerBuilder::supportedTransports(const QString& domain) const
{
    // This order is the order of the result. It differs from the table in TransportTokens, which
    // starts with OpenVPN UDP.
    static constexpr std::array order{tokens::ikev2, tokens::hysteria2, tokens::openvpnUdp, tokens::openvpnTcp,
                                      tokens::vless};
    const json::Value* entry = _entry(domain);
    if (!entry || !json::isTrue(*entry, "online"))
        return {};
    const json::Value* protocols = json::member(*entry, "protocols");
    QStringList offered;
    for (QStringView token : order)
        if (protocols && json::isTrue(*protocols, protocolsKeyText(_protoKey(token))))
            offered.append(token.toString());
    return offered;
}

// The pointer leads into `servers`, so it is valid until load replaces the list. The first match
// wins, and elements without a text domain are passed over.
const json::Value* WindowsServerBuilder::_entry(const QString& domain) const
{
    const std::string wanted = domain.toStdString();
    for (const json::Value& element : servers) {
        const json::Value* value = json::member(element, "domain");
        if (value && value->is_string() && value->get_ref<const std::string&>() == wanted)
            return &element;
    }
    return nullptr;
}

QStringView WindowsServerBuilder::_protoKey(QStringView token)
{
    // Caught before the lookup, since orIkev2 would take "openvpn" for IKEv2 and the wrong flag
    // would be tested.
    if (token == tokens::openvpn)
        return tokens::openvpnUdp;
    return TransportTokens::orIkev2(token).protocolsKey;
}

// Unlike configPort, this accepts a real number and cuts it to its whole part: 8443.7 gives 8443,
// while 3000000000 does not fit an int and gives 443.
int WindowsServerBuilder::_portOf(const json::Value& object)
{
    const json::Value* port = json::member(object, "port");
    if (port && port->is_number()) {
        // The value stays a double until the range is checked, because converting one that does
        // not fit to int is undefined.
        const double whole = std::trunc(port->get<double>());
        const bool fits = whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max();
        return fits ? int(whole) : defaultPort;
    }
    return fields::integerFromText(port).value_or(defaultPort);
}

std::optional<VpnServer> WindowsServerBuilder::build(const json::Value& element, const QString& token) const
{
    qsizetype nextConfig = 0;
    return _build(element, token, protocolsKeyText(_protoKey(token)), nextConfig);
}

std::optional<VpnServer> WindowsServerBuilder::_build(const json::Value& element, const QString& token,
                                                      const std::string& protocolsKey, qsizetype& nextConfig) const
{
    if (!json::isTrue(element, "online"))
        return std::nullopt;
    const json::Value* protocols = protocolsOf(element);
    const json::Value* domainText = fields::textMember(element, "domain");
    // Only checked here: a name of another kind makes the whole element malformed.
    fields::textMember(element, "name");
    if (!domainText || domainText->get_ref<const std::string&>().empty())
        return std::nullopt;
    if (!protocols || !json::isTrue(*protocols, protocolsKey))
        return std::nullopt;
    const QString domain = json::toQString(*domainText);

    if (token == tokens::vless) {
        auto endpoint = vlessEndpoint(element, domain);
        return endpoint ? std::optional(VpnServer::fromApiServer(element, std::nullopt, std::move(endpoint)))
                        : std::nullopt;
    }
    if (token == tokens::hysteria2) {
        auto endpoint = hysteriaEndpoint(element, domain);
        return endpoint ? std::optional(VpnServer::fromApiServer(element, std::nullopt, std::move(endpoint)))
                        : std::nullopt;
    }
    const bool udp = token == tokens::openvpnUdp || token == tokens::openvpn;
    if (udp || token == tokens::openvpnTcp) {
        const ConfigTable& configs = udp ? udpConfigs : tcpConfigs;
        const SpooledBytes* found = configs.find(domain, nextConfig);
        if (!found)
            return std::nullopt;
        return VpnServer::fromApiServer(element, *found, std::nullopt);
    }
    return VpnServer::fromApiServer(element, std::nullopt, std::nullopt);
}

std::optional<StealthEndpoint> WindowsServerBuilder::vlessEndpoint(const json::Value& element,
                                                                   const QString& domain) const
{
    const json::Value* vless = json::member(element, "vless");
    // The UUID is the one given to load and serves every location; without it no VLESS record is
    // made.
    if (!nonEmpty(vlessUuid) || !vless || !vless->is_object())
        return std::nullopt;
    std::optional<QString> publicKey = fields::nullableText(*vless, "public_key");
    // The public key is required, while server name, flow and short id may be absent and are
    // passed on that way.
    if (!nonEmpty(publicKey))
        return std::nullopt;
    return StealthEndpoint{
        .protocol = StealthProtocol::vless,
        .domain = domain,
        .port = _portOf(*vless),
        .credential = *vlessUuid,
        .serverName = fields::nullableText(*vless, "server_name"),
        .flow = fields::nullableText(*vless, "flow"),
        .publicKey = std::move(publicKey),
        .shortId = fields::nullableText(*vless, "short_id"),
        .fingerprint = QStringLiteral("chrome"),
    };
}

std::optional<StealthEndpoint> WindowsServerBuilder::hysteriaEndpoint(const json::Value& element,
                                                                      const QString& domain) const
{
    const json::Value* hysteria = json::member(element, "hysteria");
    if (!nonEmpty(hysteria2Password) || !hysteria || !hysteria->is_object())
        return std::nullopt;
    // The server name falls back to the domain here, whereas for VLESS it stays absent. Flow, keys
    // and fingerprint are left unset.
    return StealthEndpoint{
        .protocol = StealthProtocol::hysteria2,
        .domain = domain,
        .port = _portOf(*hysteria),
        .credential = *hysteria2Password,
        .serverName = fields::nullableText(*hysteria, "sni").value_or(domain),
    };
}

} // namespace quindle
