#include "DeploymentSettings.h"

namespace quindle {

namespace {
DeploymentSettings& current()
{
    static DeploymentSettings settings = compiledDeployment();
    return settings;
}
} // namespace

DeploymentSettings compiledDeployment()
{
    return {QStringLiteral(QUINDLE_WEB_ORIGIN), QStringLiteral(QUINDLE_API_ORIGIN),
            QStringLiteral(QUINDLE_PUBLIC_IP_URL), QStringLiteral(QUINDLE_PROBE_URL)};
}

const DeploymentSettings& deployment()
{
    return current();
}

DeploymentOverride::DeploymentOverride(DeploymentSettings settings)
    : ScopedOverride(current(), std::move(settings))
{
}

} // namespace quindle
