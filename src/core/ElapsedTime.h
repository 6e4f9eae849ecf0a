#pragma once

#include <QDateTime>
#include <QString>

namespace quindle {

// "m:ss" under an hour, "h:mm:ss" from then on; a start in the future counts as no time at all.
QString elapsedText(const QDateTime& start, const QDateTime& now);

} // namespace quindle
