#pragma once

#include <QStringView>

namespace quindle {

// Whether `code` is one of the 249 codes ISO 3166-1 assigns to a country or territory, in either
// case. Regions, organisations, reserved and user-assigned codes (EU, UN, XK, XX, ...) are not.
bool isAssignedCountryCode(QStringView code);

} // namespace quindle
