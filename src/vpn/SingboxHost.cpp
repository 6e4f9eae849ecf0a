#include "SingboxHost.h"

#include "core/Failure.h"
#include "core/Program.h"
#include "platform/SystemProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QStandardPaths>

namespace quindle {

const QString SingboxHost::tunInterfaceName = QStringLiteral("QuindleTun");

namespace {

using std::chrono::milliseconds;

ProgramCall helperCall(const QString& program, const QStringList& arguments, milliseconds limit)
{
    return ProgramCall{.program = program, .arguments = arguments, .timeLimit = limit};
}

// Runs a helper program; a helper that is missing or fails changes nothing for the caller.
QCoro::Task<ProgramResult> runHelper(QString program, QStringList arguments, milliseconds limit)
{
    try {
        co_return co_await runProgram(helperCall(program, arguments, limit));
    } catch (const Failure&) {
        co_return ProgramResult{};
    }
}

// The argument lists come from plain functions: g++ 12 mishandles a braced list inside a coroutine.
QStringList taskkillArguments()
{
    return {QStringLiteral("/F"), QStringLiteral("/IM"), QStringLiteral("sing-box.exe")};
}

QStringList netshArguments()
{
    return {QStringLiteral("interface"), QStringLiteral("show"), QStringLiteral("interface")};
}

// The two halves of the default route that a TUN set-up installs and a killed sing-box leaves behind.
QList<QStringList> routeDeletions()
{
    const QString mask = QStringLiteral("128.0.0.0");
    return {{QStringLiteral("delete"), QStringLiteral("0.0.0.0"), QStringLiteral("mask"), mask},
            {QStringLiteral("delete"), QStringLiteral("128.0.0.0"), QStringLiteral("mask"), mask}};
}

QCoro::Task<> killStray(milliseconds limit)
{
    co_await runHelper(systemProgram(QStringLiteral("taskkill")), taskkillArguments(), limit);
}

QCoro::Task<bool> netshListsTun(milliseconds limit)
{
    const ProgramResult listed = co_await runHelper(systemProgram(QStringLiteral("netsh")), netshArguments(), limit);
    co_return QString::fromUtf8(listed.standardOutput).contains(SingboxHost::tunInterfaceName);
}

QCoro::Task<> deleteHalfDefaultRoutes(milliseconds limit)
{
    const QList<QStringList> deletions = routeDeletions();
    for (const QStringList& arguments : deletions)
        co_await runHelper(systemProgram(QStringLiteral("route")), arguments, limit);
}

QCoro::Task<bool> interfaceListed()
{
    co_return QNetworkInterface::interfaceFromName(SingboxHost::tunInterfaceName).isValid();
}

QCoro::Task<> nothingToDo()
{
    co_return;
}

} // namespace

SingboxHost::SingboxHost(PlatformProfile profile, std::chrono::milliseconds helperLimit)
    : _profile(profile)
    , _helperLimit(helperLimit)
{
}

QString SingboxHost::exeName() const
{
    return _profile == PlatformProfile::Windows ? QStringLiteral("sing-box.exe") : QStringLiteral("sing-box");
}

QString SingboxHost::singboxDir() const
{
    return joinPath({profilePath(applicationFolder()), QStringLiteral("singbox")}, _profile);
}

QString SingboxHost::singboxExe() const
{
    const QString installed = joinPath({singboxDir(), exeName()}, _profile);
    if (_profile == PlatformProfile::Windows || QFileInfo(hostPath(installed)).isFile())
        return installed;
    const QString onPath = QStandardPaths::findExecutable(exeName());
    return onPath.isEmpty() ? installed : onPath;
}

bool SingboxHost::singboxExists() const
{
    return QFileInfo(hostPath(singboxExe())).isFile();
}

QString SingboxHost::workingFolder(const QString& workFolder) const
{
    return _profile == PlatformProfile::Windows ? singboxDir() : profilePath(workFolder);
}

QString SingboxHost::configPath(const QString& workFolder) const
{
    return joinPath({profilePath(workFolder), QStringLiteral("config.json")}, _profile);
}

QString SingboxHost::profilePath(const QString& path) const
{
    QString converted = path;
    if (_profile == PlatformProfile::Windows)
        converted.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return converted;
}

// The three steps below return the task of a free coroutine that holds copies of what it needs, so
// a step may be left running after this object is gone.
QCoro::Task<> SingboxHost::killStraySingbox() const
{
    return _profile == PlatformProfile::Windows ? killStray(_helperLimit) : nothingToDo();
}

QCoro::Task<bool> SingboxHost::tunAdapterExists() const
{
    return _profile == PlatformProfile::Windows ? netshListsTun(_helperLimit) : interfaceListed();
}

QCoro::Task<> SingboxHost::clearStaleRoutes() const
{
    return _profile == PlatformProfile::Windows ? deleteHalfDefaultRoutes(_helperLimit) : nothingToDo();
}

} // namespace quindle
