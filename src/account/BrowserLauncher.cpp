#include "BrowserLauncher.h"

#include "core/Diagnostics.h"
#include "core/Program.h"

#include <QDesktopServices>
#include <QProcess>

#include <set>

namespace quindle {

BrowserLauncher::~BrowserLauncher() = default;

QCoro::Task<bool> DesktopServicesLauncher::open(QUrl address)
{
    co_return QDesktopServices::openUrl(address);
}

OpenerBrowserLauncher::OpenerBrowserLauncher(QString program, QStringList arguments, OpenerTimings timings)
    : _program(std::move(program))
    , _arguments(std::move(arguments))
    , _timings(timings)
{
}

namespace {

// Openers whose browser is still in front of the user. They are let go, never ended: closing the
// client must not take the user's browser with it, so none is deleted before it has finished.
std::set<QProcess*>& runningOpeners()
{
    static std::set<QProcess*> openers;
    return openers;
}

void letRun(QProcess* opener)
{
    runningOpeners().insert(opener);
    QObject::connect(opener, &QProcess::finished, opener, [opener] {
        runningOpeners().erase(opener);
        opener->deleteLater();
    });
}

} // namespace

QCoro::Task<bool> OpenerBrowserLauncher::open(QUrl address)
{
    auto* opener = new QProcess;
    // The browser may outlive the client and write as much as it likes: nothing of it is read here,
    // and its errors go where the client's own go.
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments = _arguments;
    arguments.append(address.toString(QUrl::FullyEncoded));
    if (!co_await startProcess(*opener, _program, arguments)) {
        diagnostic(QStringLiteral("Could not start the browser opener %1: %2").arg(_program, opener->errorString()));
        delete opener;
        co_return false;
    }
    if (!co_await waitForExit(*opener, _timings.settle)) {
        letRun(opener);
        co_return true;
    }
    const bool opened = opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
    if (!opened)
        diagnostic(QStringLiteral("The browser opener %1 failed (exit code %2)").arg(_program).arg(opener->exitCode()));
    delete opener;
    co_return opened;
}

namespace {
std::shared_ptr<BrowserLauncher>& chosenLauncher()
{
    static std::shared_ptr<BrowserLauncher> launcher;
    return launcher;
}

std::shared_ptr<BrowserLauncher> systemLauncher()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return std::make_shared<DesktopServicesLauncher>();
#else
    return std::make_shared<OpenerBrowserLauncher>(QStringLiteral("xdg-open"));
#endif
}
} // namespace

std::shared_ptr<BrowserLauncher> defaultBrowserLauncher()
{
    auto& launcher = chosenLauncher();
    if (!launcher)
        launcher = systemLauncher();
    return launcher;
}

void setDefaultBrowserLauncher(std::shared_ptr<BrowserLauncher> launcher)
{
    chosenLauncher() = std::move(launcher);
}

} // namespace quindle
