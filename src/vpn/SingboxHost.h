#pragma once

#include "platform/AppFolder.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quindle {

// Where sing-box is installed and the clean-up around it, for one platform profile.
//
// Windows: applicationFolder()\singbox\sing-box.exe, run from its own folder (wintun.dll sits beside
// it); stray copies are ended with taskkill, the TUN interface is looked up with netsh, and the two
// half-default routes it may leave behind are deleted with route.
// Posix: applicationFolder()/singbox/sing-box, else sing-box from PATH, run from the work folder;
// no program is ended by name (the user may run a sing-box of their own), the interface is looked up
// directly, and sing-box removes its own policy routes.
//
// Paths are given in the profile's form (backslashes for Windows); hostPath() turns one into a path
// this machine can open.
class SingboxHost {
public:
    explicit SingboxHost(PlatformProfile profile = platformProfile(),
                         std::chrono::milliseconds helperLimit = std::chrono::seconds(15));

    PlatformProfile profile() const { return _profile; }
    QString exeName() const;
    QString singboxDir() const;
    // The program to run: the installed one, or on Posix the one on PATH when none is installed.
    QString singboxExe() const;
    bool singboxExists() const;
    // The folder the child runs in.
    QString workingFolder(const QString& workFolder) const;
    QString configPath(const QString& workFolder) const;

    // Each completes when its programs have ended; their failures are of no interest.
    QCoro::Task<> killStraySingbox() const;
    QCoro::Task<bool> tunAdapterExists() const;
    QCoro::Task<> clearStaleRoutes() const;

    static const QString tunInterfaceName;

private:
    QString profilePath(const QString& path) const;

    PlatformProfile _profile;
    std::chrono::milliseconds _helperLimit;
};

} // namespace quindle
