/*
 * Returns two build macros as QStrings; both must expand to string literals.
 */
#include "SettingsVersion.h"

namespace quindle::settings {

QString builtVersion()
{
    return QStringLiteral(QUINDLE_VERSION);
}

QString builtNumber()
{
    return QStringLiteral(QUINDLE_BUILD_NUMBER);
}

} // namespace quindle::settings
