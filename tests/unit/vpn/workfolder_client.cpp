// Stands in for the client in tst_workfolders.
//   workfolder_client openvpn|stealth APP_FOLDER [SYSTEM_FOLDER]   starts a tunnel through that driver
//       among the fake programs of APP_FOLDER (and of SYSTEM_FOLDER, for Windows' own tools), says
//       "connected" on standard output once the driver reports it, and runs until it is killed;
//   workfolder_client start                         starts as the client does (its VPN manager
//       comes up) and ends, saying "started".

#include "core/ProviderContainer.h"
#include "platform/AppFolder.h"
#include "platform/SystemProgram.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "vpn/VPNManagerNotifier.h"
#include "vpn/VPNManagerWindowsOpenvpn.h"
#include "vpn/VPNManagerWindowsStealth.h"

#include <QCoreApplication>
#include <QTcpServer>

#include <cstdio>
#include <optional>

using namespace quindle;
using namespace std::chrono_literals;

namespace {

void say(const char* word)
{
    std::printf("%s\n", word);
    std::fflush(stdout);
}

VpnServer localServer()
{
    return VpnServer{.domain = QStringLiteral("local.test"),
                     .ip = QStringLiteral("127.0.0.1"),
                     .name = QStringLiteral("Local"),
                     .countryCode = QString(),
                     .city = QString(),
                     .country = QString(),
                     .openvpnClientConfig = QByteArrayLiteral("client\ndev null\nremote 127.0.0.1 1194\n"),
                     .stealth = StealthEndpoint{.protocol = StealthProtocol::hysteria2,
                                                .domain = QStringLiteral("local.test"),
                                                .credential = QStringLiteral("alice-h2")}};
}

QCoro::Task<> startTunnel(VPNManager& driver)
{
    try {
        co_await PreferencesManager().saveVpnUsername(QStringLiteral("alice"));
        co_await driver.startVPN(localServer());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "start failed: %s\n", error.what());
        QCoreApplication::exit(1);
    }
}

// A port nobody listens on: the stealth driver's controller never answers, so it reports the tunnel
// up once its short wait for the controller has passed.
int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "start") {
        ProviderContainer::global().read(vpnManagerProvider);
        say("started");
        return 0;
    }
    if (argc < 3 || (mode != "openvpn" && mode != "stealth"))
        return 2;
    ApplicationFolderOverride folder(QString::fromLocal8Bit(argv[2]));
    std::optional<SystemFolderOverride> system;
    if (argc > 3 && argv[3][0] != '\0')
        system.emplace(QString::fromLocal8Bit(argv[3]));
    auto secrets = std::make_shared<MemorySecretBackend>();
    secrets->values.insert(QStringLiteral("vpn_password_secure"), QStringLiteral("secret"));
    setDefaultSecretBackend(secrets);

    std::unique_ptr<VPNManager> driver;
    if (mode == "openvpn") {
        driver = std::make_unique<VPNManagerWindowsOpenvpn>();
    } else {
        VPNManagerWindowsStealth::Timings timings;
        timings.controllerPhase = 100ms;
        timings.tunGoneLimit = 100ms;
        auto stealth = std::make_unique<VPNManagerWindowsStealth>(timings);
        stealth->pinControllerPort(closedPort());
        driver = std::move(stealth);
    }
    QObject::connect(driver.get(), &VPNManager::vpnStatus, &app, [](VpnStatus status) {
        if (status == VpnStatus::connected)
            say("connected");
    });
    startTunnel(*driver);
    return app.exec();
}
