#pragma once

#include "ApiService.h"
#include "ConfigTable.h"
#include "LocationSearch.h"
#include "VpnServer.h"
#include "core/Json.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The builder keeps the general list's elements as whole JSON values.
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <vector>

namespace quindle {

// Turns the general server list into the records usable over one transport. One builder per list
// build: made, loaded, queried and dropped.
class WindowsServerBuilder {
public:
    using Timings = ServerBuilderTimings;

    explicit WindowsServerBuilder(ApiService api = ApiService(), Timings timings = {});

    // Fetches the general list, keeps the credentials and fetches the OpenVPN configuration lists
    // that `transports` needs (both when it is absent). Fails with a TimeoutFailure when a list does
    // not arrive within its limit.
    QCoro::Task<> load(std::optional<QString> hysteria2Password, std::optional<QString> vlessUuid,
                       std::optional<QSet<QString>> transports = std::nullopt);

    // The records for one token, in list order; elements that give nothing or are malformed are
    // left out.
    QList<VpnServerPtr> serversFor(const QString& token) const;
    // The same with their search keys, made while each record's texts are fresh.
    LocationSearch searchableFor(const QString& token) const;
    // The tokens the location offers, in a fixed order; empty when it is unknown or offline.
    QStringList supportedTransports(const QString& domain) const;
    // One element's record for a token, or nothing. Fails with a FormatFailure for a value of the
    // wrong kind.
    std::optional<VpnServer> build(const json::Value& element, const QString& token) const;

    ApiService api;
    std::vector<json::Value> servers;
    std::optional<QString> vlessUuid;
    std::optional<QString> hysteria2Password;
    // By domain; each record built for OpenVPN shares its configuration with these.
    ConfigTable udpConfigs;
    ConfigTable tcpConfigs;

private:
    QCoro::Task<ConfigTable> _fetchOvpnConfigs(QString protocol) const;
    const json::Value* _entry(const QString& domain) const;
    static QStringView _protoKey(QStringView token);
    // build() with the token's "protocols" key already worked out, once per list, and where the walk
    // over the list expects its next configuration (ConfigTable::find).
    std::optional<VpnServer> _build(const json::Value& element, const QString& token, const std::string& protocolsKey,
                                    qsizetype& nextConfig) const;
    static int _portOf(const json::Value& object);
    std::optional<StealthEndpoint> vlessEndpoint(const json::Value& element, const QString& domain) const;
    std::optional<StealthEndpoint> hysteriaEndpoint(const json::Value& element, const QString& domain) const;

    Timings _timings;
};

} // namespace quindle
