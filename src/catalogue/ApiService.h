#pragma once

#include "CatalogueTimings.h"
#include "VpnServer.h"
#include "core/Json.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <vector>

namespace quindle {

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
