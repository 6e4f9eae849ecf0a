#pragma once

#include <QString>

namespace quindle {

// Where the service is, fixed for a build. Tests point them at local servers.
struct DeploymentSettings {
    QString webOrigin;
    QString apiOrigin;
    QString publicIpUrl;
    QString probeUrl;
};

const DeploymentSettings& deployment();
// The values compiled into this build.
DeploymentSettings compiledDeployment();

// Replaces the settings until destroyed.
class DeploymentOverride {
public:
    explicit DeploymentOverride(DeploymentSettings settings);
    ~DeploymentOverride();
    DeploymentOverride(const DeploymentOverride&) = delete;
    DeploymentOverride& operator=(const DeploymentOverride&) = delete;

private:
    DeploymentSettings _previous;
};

} // namespace quindle
