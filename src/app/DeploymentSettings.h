#pragma once

#include "core/ScopedOverride.h"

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
class DeploymentOverride : public ScopedOverride<DeploymentSettings> {
public:
    explicit DeploymentOverride(DeploymentSettings settings);
};

} // namespace quindle
