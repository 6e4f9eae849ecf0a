#pragma once

#include "DriverSandbox.h"
#include "FakeProgramFolder.h"
#include "platform/AppFolder.h"
#include "storage/SecretBackend.h"
#include "vpn/VPNManagerWindowsOpenvpn.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace quindle::test {

// Steps of a fake program's script (see FakeProgram.cpp).
// openvpn's management port: asks for the password, answers "signal SIGTERM" and, when told to,
// exits then; every line received is logged.
QJsonObject managementPort(bool exitsOnSignal);
// A script whose n-th start plays runs[n], the last one repeating.
QByteArray runs(const QList<QJsonArray>& runs);

// One OpenVPN driver among fake programs: the application folder holds openvpn\openvpn.exe and
// openvpn\tapctl.exe (or openvpn/openvpn on the native profile), pnputil.exe, netsh.exe and route.exe
// are in the folder named as the system folder, the temporary folder is this fixture's own, and the credentials are
// "alice" / "secret". Every status ("[connecting]") and log line the driver reports is collected in events, in order.
class OpenvpnFixture {
public:
    explicit OpenvpnFixture(PlatformProfile profile = PlatformProfile::Windows);
    ~OpenvpnFixture();

    FakeProgramFolder fakes;
    std::shared_ptr<MemorySecretBackend> secrets = std::make_shared<MemorySecretBackend>();
    std::unique_ptr<VPNManagerWindowsOpenvpn> driver;
    QStringList events;

    static OpenvpnTimings fastTimings();
    void makeDriver(OpenvpnTimings timings = fastTimings());

    QString appFolder() const;
    // A path under the OpenVPN folder in the profile's form, as the driver names it.
    QString openvpnPath(const QStringList& parts) const;
    QString openvpnProgramName() const;
    void scriptOpenvpn(const QByteArray& script);
    void addDriverPackage();

    static VpnServer server(std::optional<QString> config = sampleConfig());
    static QString sampleConfig();

    // The arguments of the n-th openvpn start, and that start's work folder in this machine's form.
    QStringList openvpnArguments(int start = 0) const;
    QString workFolderOf(int start = 0) const;
    // The work folders of this fixture's temporary folder that still exist.
    QStringList leftoverWorkFolders() const;
    // The events, where `expected` says "(code N)" with the exit code of a killed child made equal.
    QStringList eventsLike(const QStringList& expected) const;

    // The events a start reports up to the launch of openvpn when the adapter exists already; the
    // sample configuration's "up" directive is named as dropped.
    static QStringList launchEvents();
    // The same for the launch after an adapter repair, which names nothing again.
    static QStringList relaunchEvents();

private:
    std::unique_ptr<DriverSandbox> _sandbox;
};

} // namespace quindle::test
