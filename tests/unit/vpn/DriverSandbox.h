#pragma once

#include "platform/AppFolder.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace quindle {
class VPNManager;
}

namespace quindle::test {

// What a tunnel driver test sets up around its driver: the platform profile, a temporary folder of
// its own as the temporary folder (where the driver makes its work folders) and the application folder. All of it
// is put back as it was when the sandbox goes.
class DriverSandbox {
public:
    DriverSandbox(PlatformProfile profile, const QString& applicationFolder);
    ~DriverSandbox();
    DriverSandbox(const DriverSandbox&) = delete;
    DriverSandbox& operator=(const DriverSandbox&) = delete;

    // The work folders named `pattern` that are still in the temporary folder.
    QStringList leftoverFolders(const QString& pattern) const;

private:
    PlatformProfile _previousProfile;
    QTemporaryDir _temp;
    QList<std::optional<QByteArray>> _previousTmp;
    std::unique_ptr<ApplicationFolderOverride> _app;
};

// Collects what `driver` reports, in order: statuses as "[connecting]", log lines as they are.
void collectEvents(VPNManager& driver, QStringList& events);

} // namespace quindle::test
