#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QLockFile;

namespace quindle {

// The tunnel drivers' per-connection folders in the user's temporary folder, named by these prefixes.
inline constexpr QLatin1String openvpnWorkFolderPrefix{"quindle_ovpn_"};
inline constexpr QLatin1String singboxWorkFolderPrefix{"quindle_singbox_"};

// A connection's folder for files that hold secrets (the VPN password, keys, the sing-box document):
// readable by the user only, and removed with its contents when this object goes. While it exists the
// folder holds a lock of this process, which the system releases when the process ends however it
// ends; that is how a later run tells a folder left behind by a killed client from one in use.
class WorkFolder {
public:
    // A new folder whose name begins with `prefix`; fails with a Failure.
    static std::unique_ptr<WorkFolder> create(QLatin1String prefix);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const QString& path() const { return _path; }
    QString filePath(const QString& name) const;
    // Writes a new file `name` here, readable and writable by the user only from its creation on,
    // before any of `content` is in it; a name that is taken already (a file, a link) is not written
    // through. Fails with a Failure naming the file.
    void writePrivateFile(const QString& name, const QByteArray& content) const;

    // The lock's name inside each folder.
    static constexpr QLatin1String lockName{".owner.lock"};

private:
    WorkFolder(QString path, std::unique_ptr<QLockFile> lock);

    QString _path;
    std::unique_ptr<QLockFile> _lock;
};

struct AbandonedFolderTimings {
    // A folder without a lock may be one that another client has only just made; it is left alone
    // for this long.
    std::chrono::milliseconds locklessGrace{60'000};
};

// Removes the work folders of earlier runs whose process is gone, with their secrets, and gives their
// paths. A folder whose lock is still held is in use and stays; so does anything that is not a folder
// of this user's (a link, another user's folder).
QStringList removeAbandonedWorkFolders(AbandonedFolderTimings timings = {});

} // namespace quindle
