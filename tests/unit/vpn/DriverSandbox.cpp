/*
 * Switches the process-wide platform profile, TMPDIR and application folder to test values and
 * restores them in reverse order, and turns a driver's signals into a list of strings.
 */
#include "DriverSandbox.h"

#include "vpn/VPNManager.h"

#include <QDir>
#include <QFile>

namespace quindle::test {

DriverSandbox::DriverSandbox(PlatformProfile profile, const QString& applicationFolder)
    : _previousProfile(platformProfile())
    , _previousTmp(qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt)
{
    setPlatformProfile(profile);
    qputenv("TMPDIR", QFile::encodeName(_temp.path()));
    _app = std::make_unique<ApplicationFolderOverride>(applicationFolder);
}

DriverSandbox::~DriverSandbox()
{
    _app.reset();
    // A variable that was not set before is removed again, not left behind empty.
    if (_previousTmp)
        qputenv("TMPDIR", *_previousTmp);
    else
        qunsetenv("TMPDIR");
    setPlatformProfile(_previousProfile);
}

QStringList DriverSandbox::leftoverFolders(const QString& pattern) const
{
    return QDir(_temp.path()).entryList({pattern}, QDir::Dirs | QDir::NoDotAndDotDot);
}

void collectEvents(VPNManager& driver, QStringList& events)
{
    // The driver is also the context, so the connection ends with it; `events` is held by
    // reference and must outlive it.
    QObject::connect(&driver, &VPNManager::vpnStatus, &driver, [&events](VpnStatus status) {
        events.append(QLatin1Char('[') + statusName(status) + QLatin1Char(']'));
    });
    QObject::connect(&driver, &VPNManager::vpnLog, &driver, [&events](const QString& line) { events.append(line); });
}

} // namespace quindle::test
