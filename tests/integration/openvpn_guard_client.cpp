// Stands in for the client in tst_childguard: starts a tunnel child through the OpenVPN driver, says
// "connected" on standard output once the child reports its tunnel up, and runs until it is killed.
// Argument: the application folder holding openvpn/openvpn.

#include "platform/AppFolder.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "vpn/VPNManagerWindowsOpenvpn.h"

#include <QCoreApplication>

#include <cstdio>

using namespace quindle;

namespace {

VpnServer localServer()
{
    return VpnServer{.domain = QStringLiteral("local.test"),
                     .ip = QStringLiteral("127.0.0.1"),
                     .name = QStringLiteral("Local"),
                     .countryCode = QString(),
                     .city = QString(),
                     .country = QString(),
                     .openvpnClientConfig = QByteArrayLiteral("client\ndev null\n")};
}

QCoro::Task<> startTunnel(VPNManagerWindowsOpenvpn& driver)
{
    try {
        co_await PreferencesManager().saveVpnUsername(QStringLiteral("alice"));
        co_await driver.startVPN(localServer());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "start failed: %s\n", error.what());
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    setPlatformProfile(PlatformProfile::Posix);
    ApplicationFolderOverride folder(QString::fromLocal8Bit(argv[1]));
    auto secrets = std::make_shared<MemorySecretBackend>();
    secrets->values.insert(QStringLiteral("vpn_password_secure"), QStringLiteral("secret"));
    setDefaultSecretBackend(secrets);

    VPNManagerWindowsOpenvpn driver;
    QObject::connect(&driver, &VPNManager::vpnStatus, &app, [](VpnStatus status) {
        std::printf("%s\n", qPrintable(statusName(status)));
        std::fflush(stdout);
    });
    startTunnel(driver);
    return app.exec();
}
