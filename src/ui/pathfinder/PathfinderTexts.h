/*
 * Holds the finder's user-visible wording, here a single button label.
 */
#pragma once

#include <QString>

namespace quindle::pathfinder {

inline const QString findMyProtocol = QStringLiteral("Find my protocol");

} // namespace quindle::pathfinder
