#pragma once

#include "DemoCatalogue.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>

namespace quindle {
class LineReadingProcess;
}

namespace quindle::demo {

struct DemoOpenvpnOptions {
    // The UDP and the TCP server both listen on 127.0.0.1 at this port.
    quint16 port = 0;
    // The tun device's node; empty for the system's own.
    QString devNode;
    std::chrono::milliseconds startLimit{20'000};
    std::chrono::milliseconds stopWait{5'000};
    // How long a client waits for the server's first answer before it gives up (and, since it tries
    // once only, exits): a client must not wait forever for a server that could not start.
    std::chrono::seconds clientPollTimeout{10};
};

// A port free on 127.0.0.1 for UDP and TCP alike, or 0.
quint16 freeOpenvpnPort();

// Debian's openvpn as the server of every location: one process for UDP, one for TCP, on an
// unconfigured tun device each (nothing is routed), accepting only the demo's VPN credentials. The
// certificates are made at start in a private temporary folder and vanish with it.
class DemoOpenvpn : public QObject {
    Q_OBJECT
public:
    explicit DemoOpenvpn(DemoOpenvpnOptions options, QObject* parent = nullptr);
    ~DemoOpenvpn() override;

    // Makes the certificates and starts both servers. Never fails: problem() says what went wrong.
    QCoro::Task<> start();
    // Ends both servers; also done, less gently, when this object goes.
    QCoro::Task<> stop();

    bool running() const;
    // Empty while both servers run.
    QString problem() const { return _problem; }
    // A server could not start because it may not create a tun device here.
    bool lacksTunDevice() const;
    // What clients are offered; nothing when no certificates could be made.
    std::optional<OpenvpnOffer> offer() const { return _offer; }

Q_SIGNALS:
    // A line worth showing on the service's terminal.
    void notice(const QString& line);

private:
    struct Server;

    QCoro::Task<bool> makeCertificates(QString openssl);
    QCoro::Task<> startServer(Server& server, QString openvpn);
    QString serverConfig(const Server& server) const;
    QString clientConfig(const QString& protocol) const;
    void readLine(Server& server, const QString& line);

    DemoOpenvpnOptions _options;
    std::unique_ptr<QTemporaryDir> _folder;
    std::unique_ptr<Server> _udp;
    std::unique_ptr<Server> _tcp;
    QString _caCertificate;
    std::optional<OpenvpnOffer> _offer;
    QString _problem;
};

} // namespace quindle::demo
