/*
 * Swaps process-wide state (platform profile, temporary folder variables, application folder) for
 * as long as a sandbox lives, and records what a driver reports. Construction saves each old
 * profile and variable before replacing it, and destruction undoes the changes in reverse order,
 * so sandboxes may nest but must not overlap.
 */
#include "DriverSandbox.h"

#include "vpn/VPNManager.h"

#include <QDir>
#include <QFile>

namespace quindle::test {

namespace {

// Where QDir::tempPath looks: TMPDIR on Unix, TMP and TEMP (through GetTempPath) on Windows.
const char* const temporaryFolderVariables[] = {
#if defined(Q_OS_WIN)
    "TMP",
    "TEMP",
#else
    "TMPDIR",
#endif
};

} // namespace

DriverSandbox::DriverSandbox(PlatformProfile profile, const QString& applicationFolder)
    : _previousProfile(platformProfile())
{
    setPlatformProfile(profile);
    for (const char* name : temporaryFolderVariables) {
        // An unset variable is kept as nullopt, distinct from one set to an empty value, so the
        // destructor can unset it again.
        _previousTmp.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, QFile::encodeName(QDir::toNativeSeparators(_temp.path())));
    }
    _app = std::make_unique<ApplicationFolderOverride>(applicationFolder);
}

DriverSandbox::~DriverSandbox()
{
    _app.reset();
    for (qsizetype i = 0; i < _previousTmp.size(); ++i) {
        const char* name = temporaryFolderVariables[i];
        if (_previousTmp.at(i))
            qputenv(name, *_previousTmp.at(i));
        else
            qunsetenv(name);
    }
    setPlatformProfile(_previousProfile);
}

QStringList DriverSandbox::leftoverFolders(const QString& pattern) const
{
    return QDir(_temp.path()).entryList({pattern}, QDir::Dirs | QDir::NoDotAndDotDot);
}

void collectEvents(VPNManager& driver, QStringList& events)
{
    // The lambdas hold the list by reference, so it must outlive the driver, whose destruction
    // ends both connections.
    QObject::connect(&driver, &VPNManager::vpnStatus, &driver, [&events](VpnStatus status) {
        events.append(QLatin1Char('[') + statusName(status) + QLatin1Char(']'));
    });
    QObject::connect(&driver, &VPNManager::vpnLog, &driver, [&events](const QString& line) { events.append(line); });
}

} // namespace quindle::test
