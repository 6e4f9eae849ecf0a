/*
 * Works out where the openvpn program lies and how it is started, with the platform profile
 * deciding each difference. current() fills in the paths, and the other methods only read them:
 * findOpenvpn picks the program, openvpnMissingText words the failure, and workingFolder and
 * arguments shape the launch.
 */
#include "OpenvpnLayout.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quindle {

namespace {
// Debian and others install openvpn under sbin, which a user's PATH often leaves out.
const QStringList systemProgramFolders{QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/sbin"),
                                       QStringLiteral("/sbin")};
} // namespace

OpenvpnLayout OpenvpnLayout::current()
{
    OpenvpnLayout layout;
    layout.profile = platformProfile();
    const bool windows = layout.profile == PlatformProfile::Windows;
    layout.openvpnDir = joinPath({QDir::toNativeSeparators(applicationFolder()), QStringLiteral("openvpn")});
    layout.openvpnExe =
        joinPath({layout.openvpnDir, windows ? QStringLiteral("openvpn.exe") : QStringLiteral("openvpn")});
    layout.tapctlExe = joinPath({layout.openvpnDir, QStringLiteral("tapctl.exe")});
    layout.dcoDriverInf = joinPath({layout.openvpnDir, QStringLiteral("driver"), QStringLiteral("ovpn-dco.inf")});
    return layout;
}

std::optional<QString> OpenvpnLayout::findOpenvpn() const
{
    const QString bundled = hostPath(openvpnExe);
    // With a managed adapter only the bundled program will do: the PATH is not searched, and being
    // a regular file is enough.
    if (managesAdapter())
        return QFileInfo(bundled).isFile() ? std::optional<QString>(bundled) : std::nullopt;
    // Elsewhere the bundled program comes first but must be executable; one without that
    // permission is passed over and the search goes on.
    if (QFileInfo(bundled).isExecutable())
        return bundled;
    QString found = QStandardPaths::findExecutable(QStringLiteral("openvpn"));
    // Given a folder list, findExecutable looks there instead of on the PATH, so this second call
    // adds to the first.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("openvpn"), systemProgramFolders);
    return found.isEmpty() ? std::nullopt : std::optional<QString>(found);
}

QString OpenvpnLayout::openvpnMissingText() const
{
    if (managesAdapter())
        return QStringLiteral("openvpn.exe not found at ") + openvpnExe;
    return QStringLiteral("openvpn not found at %1 or on the PATH").arg(openvpnExe);
}

QString OpenvpnLayout::workingFolder(const QString& workFolder) const
{
    return managesAdapter() ? hostPath(openvpnDir) : workFolder;
}

QStringList OpenvpnLayout::arguments(const QString& configFile, const QString& authFile,
                                     const QString& passwordFile) const
{
    QStringList arguments{QStringLiteral("--config"), configFile, QStringLiteral("--auth-user-pass"), authFile};
    if (managesAdapter())
        arguments << QStringLiteral("--dev-node") << adapterName << QStringLiteral("--ip-win32")
                  << QStringLiteral("netsh");
    // The three words after --management are read by position: address, port, then password file.
    arguments << QStringLiteral("--management") << managementHost << QString::number(managementPort) << passwordFile;
    if (managesAdapter())
        arguments << QStringLiteral("--block-outside-dns");
    arguments << QStringLiteral("--verb") << QStringLiteral("3");
    return arguments;
}

} // namespace quindle
