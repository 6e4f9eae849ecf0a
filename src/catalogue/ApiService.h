#pragma once

#include "VpnServer.h"
#include "core/Json.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

// The general list is handed out as whole JSON values.
#include <nlohmann/json.hpp>

#include <chrono>
#include <vector>

namespace quindle {

struct ApiServiceLimits {
    std::chrono::milliseconds requestLimit{12'000};
    // A list of thousands of locations with their OpenVPN files runs to tens of megabytes;
    // anything far beyond that is not a list we can use.
    qint64 maxBodyBytes = 64 * 1024 * 1024;
};

// Fetches the two server lists from the backend API. Never fails: every failure becomes one
// diagnostic line and an empty list.
class ApiService {
public:
    using Limits = ApiServiceLimits;

    static constexpr QStringView serversWithConfigPath = u"/api/client/openvpn/servers-with-config";
    static constexpr QStringView serversPath = u"/api/servers";

    // The backend API origin of this build, unless given another.
    ApiService();
    explicit ApiService(QString apiOrigin, Limits limits = {});

    // `protocol` is "UDP" or "TCP".
    QCoro::Task<QList<VpnServer>> fetchOpenVpnServers(QString protocol) const;
    // The elements of the general list that are JSON objects, in order.
    QCoro::Task<std::vector<json::Value>> fetchAllServers() const;

    QUrl urlFor(QStringView path) const;

private:
    QString _apiOrigin;
    Limits _limits;
};

} // namespace quindle
