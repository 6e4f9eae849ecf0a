#pragma once

#include <QString>

namespace quindle::settings {

// The version and build number this client was built as; a developer build has no build number of
// its own and shows a stated stand-in.
QString builtVersion();
QString builtNumber();

} // namespace quindle::settings
