#pragma once

#include "DriverSandbox.h"
#include "FakeBackend.h"
#include "FakeProgramFolder.h"
#include "app/DeploymentSettings.h"
#include "platform/AppFolder.h"
#include "storage/SecretBackend.h"
#include "vpn/VPNManagerWindowsStealth.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTcpServer>

#include <memory>
#include <optional>

namespace quindle::test {

// One stealth driver among fake programs: the application folder holds singbox\sing-box.exe (or
// singbox/sing-box on the native profile), taskkill.exe, netsh.exe and route.exe are in the folder
// named as the system folder, the fixture's bin folder is first on PATH, the temporary folder is this fixture's own and
// the probe address is probeUrl. The controller the driver asks is `controller`, a fake backend on a port the system
// picks, or nobody at all (`controllerSilent`). Statuses ("[connecting]") and log lines arrive in `events`, in order.
class StealthFixture {
public:
    explicit StealthFixture(PlatformProfile profile = PlatformProfile::Windows);
    ~StealthFixture();

    static const QString probeUrl;

    FakeProgramFolder fakes;
    FakeBackend controller;
    std::shared_ptr<MemorySecretBackend> secrets = std::make_shared<MemorySecretBackend>();
    std::unique_ptr<VPNManagerWindowsStealth> driver;
    QStringList events;

    static VPNManagerWindowsStealth::Timings fastTimings();
    void makeDriver(VPNManagerWindowsStealth::Timings timings = fastTimings());
    // sing-box's script: one run of these steps for every start.
    void scriptSingbox(const QJsonArray& steps);
    // The controller answers "/version" and the delay request as given.
    void serveController(const ScriptedResponse& delay);
    // Nobody listens on the controller port.
    void controllerSilent();
    // Something listens on the controller port, takes the connection and never answers.
    void controllerMute();

    static VpnServer server(StealthProtocol protocol = StealthProtocol::vless);
    QString appFolder() const;
    QString singboxProgramName() const;

    QStringList programsCalled() const;
    QJsonObject singboxCall(int start = 0) const;
    // The n-th start's config.json in this machine's form, and its folder.
    QString configFileOf(int start = 0) const;
    QString workFolderOf(int start = 0) const;
    QStringList leftoverWorkFolders() const;
    bool singboxRunning(int start = 0) const;
    QStringList logLines() const;
    QStringList statuses() const;

private:
    QTcpServer _muteController;
    std::unique_ptr<DriverSandbox> _sandbox;
    std::unique_ptr<DeploymentOverride> _deployment;
};

// Steps of a fake program's script (see FakeProgram.cpp).

} // namespace quindle::test
