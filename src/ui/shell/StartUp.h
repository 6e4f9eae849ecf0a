#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace quindle {

// The platform facilities with a native side (stores, browser, version information, well-known
// folders), registered before anything uses them. Each is tried on its own; one that fails is
// reported on the console and the others still run.
struct PlatformFacility {
    QString name;
    std::function<void()> registration;
};
std::vector<PlatformFacility> platformFacilities();
// Gives how many registrations failed.
int registerPlatformFacilities(const std::vector<PlatformFacility>& facilities = platformFacilities());

// A licence text the application carries, read only when asked for.
struct LicenceEntry {
    QString package;
    std::function<QString()> text;
};
const std::vector<LicenceEntry>& licenceRegistry();

// What runs before the application root exists, in this order: the licence entries of the fonts,
// the stored transport (before anything can build the VPN manager), the stored sign-in base address
// (before the first account request), then the fonts that the first frame shows.
QCoro::Task<> prepareProcess();

class DesktopApp;

// The asynchronous part of the entry routine, and the owner of the application root for the rest of
// the process.
class EntryPoint : public QObject {
    Q_OBJECT
public:
    EntryPoint();
    ~EntryPoint() override;

    // Prepares the process, then creates and starts the application root. (Not "main": Qt's entry
    // point on Windows renames main in the executable's sources.)
    QCoro::Task<> start();
    DesktopApp* root() const { return _root.get(); }

Q_SIGNALS:
    void rootStarted(quindle::DesktopApp* root);

private:
    std::unique_ptr<DesktopApp> _root;
};

} // namespace quindle
