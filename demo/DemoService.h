#pragma once

#include "DemoAccounts.h"
#include "DemoCatalogue.h"
#include "core/LocalHttpServer.h"

#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace quindle::demo {

// The service's four addresses on 127.0.0.1: the web origin (sign-in, registration, subscription
// and documentation pages, and the account requests of a browser sign-in), the API origin (server
// lists, e-mail codes, and the account requests after an e-mail-code sign-in), the public-IP lookup
// and the connectivity probe.
class DemoService : public QObject {
    Q_OBJECT
public:
    struct Ports {
        // 0 lets the system pick.
        quint16 web = 0;
        quint16 api = 0;
        quint16 publicIp = 0;
        quint16 probe = 0;
    };

    explicit DemoService(DemoTimings timings = {}, QObject* parent = nullptr);
    ~DemoService() override;

    // Starts listening; on failure says why (a port in use, say) and listens on none.
    bool listen(Ports ports, QString* problem = nullptr);
    void close();

    // What the OpenVPN servers offer, and a sentence on their state for the documentation page.
    void setOpenvpn(std::optional<OpenvpnOffer> offer, QString state);

    QString webOrigin() const;
    QString apiOrigin() const;
    QString publicIpUrl() const;
    QString probeUrl() const;

    DemoAccounts& accounts() { return _accounts; }

Q_SIGNALS:
    // Something the person running the demo should see: an e-mail code, a sign-in, a deletion.
    void notice(const QString& line);

private:
    LocalHttpResponse web(const LocalHttpRequest& request);
    LocalHttpResponse api(const LocalHttpRequest& request);
    // The account requests both origins answer: code exchange, membership, account deletion.
    std::optional<LocalHttpResponse> account(const LocalHttpRequest& request);
    LocalHttpResponse authorize(const LocalHttpRequest& request);
    LocalHttpResponse approve(const LocalHttpRequest& request);
    LocalHttpResponse subscribe(const LocalHttpRequest& request);
    LocalHttpResponse exchange(const LocalHttpRequest& request);
    LocalHttpResponse membership(const LocalHttpRequest& request);
    LocalHttpResponse deleteAccount(const LocalHttpRequest& request);
    LocalHttpResponse otpStart(const LocalHttpRequest& request);
    LocalHttpResponse otpVerify(const LocalHttpRequest& request);
    LocalHttpResponse serversWithConfig(const LocalHttpRequest& request);

    DemoTimings _timings;
    DemoAccounts _accounts;
    DemoCatalogue _catalogue;
    QString _openvpnState;
    LocalHttpServer _web;
    LocalHttpServer _api;
    LocalHttpServer _publicIp;
    LocalHttpServer _probe;
};

} // namespace quindle::demo
