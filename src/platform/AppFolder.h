#pragma once

#include "core/ScopedOverride.h"

#include <QString>
#include <QStringList>

namespace quindle {

// Which operating system's conventions the client follows: the native one by default; tests pick
// Windows to check the Windows command lines on any machine.
enum class PlatformProfile { Windows, Posix };

PlatformProfile platformProfile();
PlatformProfile nativePlatformProfile();
void setPlatformProfile(PlatformProfile profile);

// Joins path parts with the profile's separator: a backslash for Windows, "/" elsewhere.
QString joinPath(const QStringList& parts);
QString joinPath(const QStringList& parts, PlatformProfile profile);

// A path built with joinPath as this machine's file functions take it. Under the Windows profile on
// another system the backslashes are separators, so a test's Windows layout is a real folder tree.
QString hostPath(const QString& path);

// The folder of the running executable, where the helper programs are installed beside it.
QString applicationFolder();

// Replaces the application folder until destroyed.
class ApplicationFolderOverride : public ScopedOverride<QString> {
public:
    explicit ApplicationFolderOverride(QString folder);
};

} // namespace quindle
