/*
 * Builds paths in the style of the chosen platform profile and finds the folder of the running
 * program. The profile and the folder override are function-local statics that are read anew on
 * each call, so a change counts from the next call on. With no profile set, the build's own
 * platform decides.
 */
#include "AppFolder.h"

#include <QCoreApplication>

#include <optional>

namespace quindle {

namespace {
std::optional<PlatformProfile>& chosenProfile()
{
    static std::optional<PlatformProfile> profile;
    return profile;
}
QString& folderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

PlatformProfile nativePlatformProfile()
{
#ifdef Q_OS_WIN
    return PlatformProfile::Windows;
#else
    return PlatformProfile::Posix;
#endif
}

PlatformProfile platformProfile()
{
    return chosenProfile().value_or(nativePlatformProfile());
}

void setPlatformProfile(PlatformProfile profile)
{
    chosenProfile() = profile;
}

QString joinPath(const QStringList& parts, PlatformProfile profile)
{
    const QChar separator = profile == PlatformProfile::Windows ? QLatin1Char('\\') : QLatin1Char('/');
    QString joined;
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        // Adds a separator only where the text does not already end in one, so "/" and "etc" give
        // "/etc" and not "//etc".
        if (!joined.isEmpty() && !joined.endsWith(separator))
            joined += separator;
        joined += part;
    }
    return joined;
}

QString joinPath(const QStringList& parts)
{
    return joinPath(parts, platformProfile());
}

QString hostPath(const QString& path)
{
    if (platformProfile() == PlatformProfile::Windows && nativePlatformProfile() != PlatformProfile::Windows)
        return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

QString applicationFolder()
{
    const QString& chosen = folderOverride();
    // An empty override counts as none, so the real folder is used.
    return chosen.isEmpty() ? QCoreApplication::applicationDirPath() : chosen;
}

ApplicationFolderOverride::ApplicationFolderOverride(QString folder)
    : ScopedOverride(folderOverride(), std::move(folder))
{
}

} // namespace quindle
