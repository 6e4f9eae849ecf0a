#include "WorkFolder.h"

#include "core/Failure.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace quindle {

namespace {

bool isOurs(const QFileInfo& info)
{
#ifdef Q_OS_UNIX
    return info.ownerId() == ::getuid();
#else
    Q_UNUSED(info);
    // The temporary folder is the user's own there.
    return true;
#endif
}

} // namespace

std::unique_ptr<WorkFolder> WorkFolder::create(QLatin1String prefix)
{
    // mkdtemp: a new folder readable by the user only.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(prefix + QLatin1String("XXXXXX")));
    if (!folder.isValid())
        throw Failure(folder.errorString());
    auto lock = std::make_unique<QLockFile>(QDir(folder.path()).filePath(lockName));
    // Held until this object goes, however long the connection lasts.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        throw Failure(QStringLiteral("could not lock the work folder"));
    folder.setAutoRemove(false);
    return std::unique_ptr<WorkFolder>(new WorkFolder(folder.path(), std::move(lock)));
}

WorkFolder::WorkFolder(QString path, std::unique_ptr<QLockFile> lock)
    : _path(std::move(path))
    , _lock(std::move(lock))
{
}

WorkFolder::~WorkFolder()
{
    // Unlocked first: a held lock cannot be deleted everywhere. Failures are of no consequence here;
    // the next start removes what is left.
    _lock.reset();
    QDir(_path).removeRecursively();
}

QString WorkFolder::filePath(const QString& name) const
{
    return QDir(_path).filePath(name);
}

void WorkFolder::writePrivateFile(const QString& name, const QByteArray& content) const
{
    QFile file(filePath(name));
    // Set again once created, so that they are exactly these whatever the system made of the request
    // (a umask narrows it; Windows maps it onto access lists), and before anything is written.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly) || !file.setPermissions(ownerOnly) ||
        file.write(content) != content.size() || !file.flush())
        throw Failure(QStringLiteral("could not write %1: %2").arg(name, file.errorString()));
}

QStringList removeAbandonedWorkFolders(AbandonedFolderTimings timings)
{
    QStringList removed;
    const QDir temp(QDir::tempPath());
    const QStringList patterns{openvpnWorkFolderPrefix + QLatin1Char('*'), singboxWorkFolderPrefix + QLatin1Char('*')};
    const QFileInfoList folders = temp.entryInfoList(patterns, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& folder : folders) {
        if (folder.isSymLink() || !isOurs(folder))
            continue;
        const QString lockPath = QDir(folder.filePath()).filePath(WorkFolder::lockName);
        QLockFile lock(lockPath);
        // Stale only when its process is gone; age alone never makes it so.
        lock.setStaleLockTime(0);
        if (QFileInfo::exists(lockPath)) {
            if (!lock.tryLock(0))
                continue;
            // Taken only to learn that its process is gone: held, it would keep the folder on Windows,
            // where a file still open is not gone from its folder.
            lock.unlock();
        } else {
            const QDateTime changed = folder.lastModified();
            if (changed.isValid() && changed.msecsTo(QDateTime::currentDateTime()) < timings.locklessGrace.count())
                continue;
        }
        if (QDir(folder.filePath()).removeRecursively())
            removed.append(folder.filePath());
    }
    return removed;
}

} // namespace quindle
