/*
 * Turns the short name of a Windows tool into the path to start. A scoped override that is not
 * empty decides the folder, else Windows is asked; with neither, the name goes back unchanged.
 */
#include "SystemProgram.h"

#include <QDir>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace quindle {

namespace {

QString& folderOverride()
{
    static QString folder;
    return folder;
}

QString nativeSystemFolder()
{
#if defined(Q_OS_WIN)
    wchar_t buffer[MAX_PATH];
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    // GetSystemDirectoryW gives 0 on failure and the size it needs when the buffer is too short;
    // both fall through to the empty string.
    if (length > 0 && length < MAX_PATH)
        return QString::fromWCharArray(buffer, int(length));
#endif
    return {};
}

// PowerShell is not in the system folder itself but in a folder of its own below it.
QString pathBelowSystemFolder(const QString& name)
{
    if (name == QLatin1String("powershell"))
        return QStringLiteral("WindowsPowerShell/v1.0/powershell.exe");
    return name + QStringLiteral(".exe");
}

} // namespace

QString systemFolder()
{
    const QString& chosen = folderOverride();
    return chosen.isEmpty() ? nativeSystemFolder() : chosen;
}

QString systemProgram(const QString& name)
{
    const QString folder = systemFolder();
    if (folder.isEmpty())
        return name;
    return QDir::toNativeSeparators(QDir(folder).filePath(pathBelowSystemFolder(name)));
}

SystemFolderOverride::SystemFolderOverride(QString folder)
    : ScopedOverride(folderOverride(), std::move(folder))
{
}

} // namespace quindle
