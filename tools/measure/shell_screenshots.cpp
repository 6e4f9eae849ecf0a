// Renders the shell's screens into PNG files for review: each screen in the application window at its
// start size and again at a narrow width, on a device with in-memory secrets and a local backend.
// Run it under Xvfb: see shell_screenshots.sh.

#include "FakeBackend.h"
#include "account/BrowserLauncher.h"
#include "app/DeploymentSettings.h"
#include "app/ProcessValues.h"
#include "core/Async.h"
#include "core/ProviderContainer.h"
#include "navigation/Navigator.h"
#include "navigation/Routes.h"
#include "screens/NativeFallbackLoginScreen.h"
#include "shell/AppWindow.h"
#include "shell/DesktopRoutes.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "theme/AppTheme.h"
#include "theme/Fonts.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QStandardPaths>

#include <functional>
#include <memory>

using namespace quindle;
using namespace std::chrono_literals;

namespace {

// A browser that opens (or not) and never comes back.
class StillBrowser : public BrowserLauncher {
public:
    explicit StillBrowser(bool opens)
        : _opens(opens)
    {
    }
    // Nothing is launched and the address is ignored. The answer depends only on the flag: true
    // for the browser-waiting shot, false for browser-failed.
    QCoro::Task<bool> open(QUrl) override { co_return _opens; }

private:
    bool _opens;
};

// One picture to take. Both hooks must be set, as capture() calls them without a check and an
// empty std::function would throw; nothing and nothingOn fill the unused ones.
struct Shot {
    const char* name;
    QString route;
    // Sets the device up before the screen is built.
    std::function<QCoro::Task<>()> before;
    // Acts on the built screen before it is captured.
    std::function<QCoro::Task<>(QWidget* screen)> after;
};

QCoro::Task<> nothing()
{
    co_return;
}
QCoro::Task<> nothingOn(QWidget*)
{
    co_return;
}

// Writes to the process-wide secret backend and the preferences, not to the shot's container, so
// the session outlives the shot that stored it. signedOut() removes the same two values.
QCoro::Task<> signedIn()
{
    co_await defaultSecretBackend()->write(QStringLiteral("sanctum_access_token"), QStringLiteral("token"));
    co_await PreferencesManager().saveUserEmail(QStringLiteral("alex.morgan@example.com"));
}

QCoro::Task<> signedOut()
{
    co_await defaultSecretBackend()->remove(QStringLiteral("sanctum_access_token"));
    co_await PreferencesManager().clearUserEmail();
}

// The cast is unchecked, so use this only on a route whose screen is a NativeFallbackLoginScreen.
QCoro::Task<> toCodeStep(QWidget* screen)
{
    auto* login = static_cast<NativeFallbackLoginScreen*>(screen);
    login->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(QStringLiteral("alex.morgan@example.com"));
    // Awaited before the code field is looked up, so the flow has had the backend's answer to
    // /otp/start by then.
    co_await login->flow().sendCode(QStringLiteral("alex.morgan@example.com"));
    login->findChild<QLineEdit*>(QStringLiteral("codeField"))->setText(QStringLiteral("4821"));
}

QCoro::Task<> withBadAddress(QWidget* screen)
{
    auto* login = static_cast<NativeFallbackLoginScreen*>(screen);
    // An address with no @ or domain brings up the error for the email-step-error shot.
    login->findChild<QLineEdit*>(QStringLiteral("emailField"))->setText(QStringLiteral("alex.morgan"));
    co_await login->flow().sendCode(QStringLiteral("alex.morgan"));
}

// The launcher is replaced for the whole process and stays until the next call. It runs as a
// before hook, so it is in place when the screen is built.
QCoro::Task<> browser(bool opens)
{
    setDefaultBrowserLauncher(std::make_shared<StillBrowser>(opens));
    co_return;
}

// Each picture gets its own container, navigator and window. The reference parameters must outlive
// the suspended coroutine, which holds because run() awaits it with the shots and the file name
// still in scope.
QCoro::Task<> capture(const Shot& shot, QSize size, const QString& file)
{
    ProviderContainer container;
    ShellTimings timings;
    // Keeps the splash up far longer than the second or so that passes before the grab.
    timings.splash.hold = 1h;
    auto* navigator = new Navigator(desktopRoutes(timings), container);
    auto window = std::make_unique<AppWindow>(navigator);
    AppTheme::apply(window.get(), AppTheme::lightTheme());
    // A widget cannot be resized below its minimum size, so the limit is lifted for the narrow
    // pictures.
    window->setMinimumSize(0, 0);
    window->resize(size);
    co_await shot.before();
    navigator->push(shot.route);
    window->show();
    co_await sleepFor(400ms);
    co_await shot.after(navigator->currentScreen());
    co_await sleepFor(600ms);
    if (!window->grab().save(file))
        qWarning("Could not save %s", qPrintable(file));
}

// The folder is taken by value because main() does not await this task, which goes on after the
// call has returned.
QCoro::Task<> run(QString folder)
{
    // The order matters, as stored state carries over: login-signed-in leaves its session in place
    // for every shot after it.
    const QList<Shot> shots{
        {"splash", routes::splash, nothing, nothingOn},
        {"login-signed-out", routes::login, signedOut, nothingOn},
        {"login-signed-in", routes::login, signedIn, nothingOn},
        {"browser-waiting", routes::webLogin, [] { return browser(true); }, nothingOn},
        {"browser-failed", routes::webLogin, [] { return browser(false); }, nothingOn},
        {"no-plan", routes::noPlan, nothing, nothingOn},
        {"email-step", routes::backupLogin, nothing, nothingOn},
        {"email-step-error", routes::backupLogin, nothing, withBadAddress},
        {"code-step", routes::backupLogin, nothing, toCodeStep},
    };
    // The first label is fixed text used in file names, such as splash-900x700.png; it does not
    // follow AppWindow::startSize if that changes.
    const QList<QPair<QString, QSize>> sizes{{QStringLiteral("900x700"), AppWindow::startSize},
                                             {QStringLiteral("narrow"), QSize(560, 760)}};
    for (const Shot& shot : shots) {
        for (const auto& [label, size] : sizes) {
            const QString file =
                QDir(folder).filePath(QLatin1String(shot.name) + QLatin1Char('-') + label + QStringLiteral(".png"));
            co_await capture(shot, size, file);
        }
    }
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char* argv[])
{
    // Set before any path is asked for, so that the preferences go to Qt's test folders and not
    // the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuindleScreenshots"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    setDefaultSecretBackend(std::make_shared<MemorySecretBackend>());
    test::FakeBackend backend;
    if (!backend.start())
        qFatal("The local backend could not start");
    backend.on("POST", QStringLiteral("/otp/start"), test::ScriptedResponse{200, "{}"});
    DeploymentOverride deployment(DeploymentSettings{backend.origin(), backend.origin(),
                                                     backend.origin() + QStringLiteral("/ip"),
                                                     backend.origin() + QStringLiteral("/generate_204")});
    activeSignInBaseUrl() = backend.origin();
    registerFonts();

    // The task starts at once and runs to its first wait; the event loop below carries it on until
    // run() quits the application.
    run(folder);
    return QApplication::exec();
}
