/*
 * Splits the whole seconds between two times into clock parts: 3725 seconds reads 1:02:05 and 65
 * seconds reads 1:05.
 */
#include "ElapsedTime.h"

namespace quindle {

QString elapsedText(const QDateTime& start, const QDateTime& now)
{
    // Milliseconds are cut, not rounded, so 59999 ms still reads 0:59.
    const qint64 totalSeconds = qMax<qint64>(0, start.msecsTo(now) / 1000);
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = (totalSeconds / 60) % 60;
    const qint64 seconds = totalSeconds % 60;
    const QString ss = QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
    if (hours == 0)
        return QStringLiteral("%1:%2").arg(minutes).arg(ss);
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(ss);
}

} // namespace quindle
