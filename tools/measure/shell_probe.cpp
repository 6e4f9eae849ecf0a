// Starts the client as main() does, on a device with nothing stored, and reports from inside:
//   main-entered, application-made, root-started, first-frame
//                wall-clock times (nanoseconds since the epoch) of main() being entered, the application
//                object made, the application root started and the splash's first painted frame; the
//                script subtracts the time it started the process
//   first-frame-cpu
//                the process's processor time up to that frame, in milliseconds: on a busy machine the
//                wall-clock times wander with the load, this much less
//   --picture FILE
//                with --startup-only: saves a picture of the window once the login screen has settled,
//                the client as it really starts (theme, fonts and tray come in after the first frame)
//   --first-frame-only
//                ends the process the moment the first frame is painted, without tearing anything
//                down, so that a profiler sees the start-up and nothing after it
//   rss          resident memory once the login screen has settled
//   globe        repaints of the login screen's globe per second, and the process's CPU over that time
//   hidden       paints and timer events anywhere in the process while the window is hidden
//   --store-session
//                stores a signed-in user with a fresh membership and ends, so that the next start (of
//                this probe or of the client) resumes it: the signed-in user's path
//   --memory-keyring
//                secrets in memory instead of the desktop keyring (by default the keyring is used, as
//                the client does: run the probe under tests/integration/with-keyring.sh)
// Run it through measure_shell.sh, which starts Xvfb and repeats the start-up for a warm figure; the
// figures that count are taken from outside, on the client itself (measure_start.sh).

#include "ProbeSession.h"
#include "ProbeSupport.h"
#include "brand/BrandGlobe.h"
#include "core/Async.h"
#include "navigation/Navigator.h"
#include "navigation/Routes.h"
#include "shell/DesktopApp.h"
#include "shell/StartUp.h"
#include "storage/SecretBackend.h"
#include "theme/Fonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace quindle;
using namespace std::chrono_literals;
using probe::cpuSeconds;
using probe::report;

namespace {

qint64 epochNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Notes the first frame that the widget of the given name paints.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(QString name)
        : _name(std::move(name))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !_seen && watched->objectName() == _name) {
            _seen = true;
            report(QStringLiteral("first-frame %1").arg(epochNanoseconds()));
            report(QStringLiteral("first-frame-cpu %1").arg(cpuSeconds() * 1000, 0, 'f', 1));
            if (onFrame)
                onFrame();
        }
        return false;
    }
    std::function<void()> onFrame;

private:
    QString _name;
    bool _seen = false;
};

// Ends the process at once, without tearing anything down.
void endAtOnce()
{
    std::fflush(stdout);
    std::_Exit(0);
}

struct Options {
    bool startupOnly = false;
    QString picture;
    int globeSeconds = 60;
    int hiddenSeconds = 10;
};

QCoro::Task<> measure(DesktopApp* root, Options options)
{
    Navigator* navigator = root->navigator();
    QObject::connect(navigator, &Navigator::routeChanged, navigator,
                     [](const QString& route) { report(QStringLiteral("route %1").arg(route)); });
    while (navigator->currentRoute() != routes::login && navigator->currentRoute() != routes::home)
        co_await sleepFor(20ms);
    if (!options.picture.isEmpty()) {
        co_await sleepFor(1s);
        if (!root->window()->grab().save(options.picture))
            report(QStringLiteral("picture-failed %1").arg(options.picture));
    }
    if (options.startupOnly) {
        // The window refuses to close (it hides instead), which would turn a quit down.
        QCoreApplication::exit(0);
        co_return;
    }
    co_await sleepFor(2s);
    report(QStringLiteral("rss-%1 %2").arg(navigator->currentRoute().mid(1), probe::memoryFigures()));
    if (navigator->currentRoute() != routes::login) {
        QCoreApplication::exit(0);
        co_return;
    }

    auto* globe = navigator->currentScreen()->findChild<BrandGlobe*>();
    const probe::Watched shown = co_await probe::watch(globe, std::chrono::seconds(options.globeSeconds));
    report(QStringLiteral("globe-repaints-per-second %1").arg(probe::total(shown.paints) / shown.seconds, 0, 'f', 2));
    report(QStringLiteral("cpu-percent-of-one-core %1").arg(shown.cpuPercentOfOneCore()));

    co_await probe::reportWhileHidden(root->window(), options.hiddenSeconds, probe::Naming::byClassAndParent);
    report(QStringLiteral("globe-ticking-while-hidden %1")
               .arg(globe->isTicking() ? QStringLiteral("yes") : QStringLiteral("no")));
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char* argv[])
{
    report(QStringLiteral("main-entered %1").arg(epochNanoseconds()));
    // The probe's own options are read before the application object exists, so that reading them
    // falls before both yardsticks alike rather than on the client's side of the first frame.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("startup-only"), QStringLiteral("Stop once the start route is up.")});
    parser.addOption({QStringLiteral("store-session"), QStringLiteral("Store a signed-in user and end.")});
    parser.addOption({QStringLiteral("memory-keyring"), QStringLiteral("Keep secrets in memory.")});
    parser.addOption({QStringLiteral("first-frame-only"), QStringLiteral("End at once with the first frame.")});
    parser.addOption({QStringLiteral("picture"), QStringLiteral("Save the settled login screen to this file."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("How long to watch the globe."), QStringLiteral("n"),
                      QStringLiteral("60")});
    parser.addOption({QStringLiteral("hidden-seconds"), QStringLiteral("How long to watch the hidden window."),
                      QStringLiteral("n"), QStringLiteral("10")});
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return 2;
    }
    const bool firstFrameOnly = parser.isSet(QStringLiteral("first-frame-only"));
    const Options options{parser.isSet(QStringLiteral("startup-only")), parser.value(QStringLiteral("picture")),
                          parser.value(QStringLiteral("seconds")).toInt(),
                          parser.value(QStringLiteral("hidden-seconds")).toInt()};
    // The client's own folders, so that what --store-session stores is what the client finds: the
    // scripts give every run a throwaway HOME.

    // As main() does.
    warmFontConfiguration();
    QApplication application(argc, argv);
    report(QStringLiteral("application-made %1").arg(epochNanoseconds()));
    FirstFrame firstFrame(QStringLiteral("blueBrandLayout"));
    if (firstFrameOnly)
        firstFrame.onFrame = endAtOnce;
    application.installEventFilter(&firstFrame);

    if (parser.isSet(QStringLiteral("memory-keyring")))
        setDefaultSecretBackend(std::make_shared<MemorySecretBackend>());
    registerPlatformFacilities();
    if (parser.isSet(QStringLiteral("store-session"))) {
        probe::storeSignedInUser().then([] { QCoreApplication::exit(0); });
        return QApplication::exec();
    }
    QApplication::setQuitOnLastWindowClosed(false);

    EntryPoint entry;
    QObject::connect(&entry, &EntryPoint::rootStarted, &entry, [options](DesktopApp* root) {
        report(QStringLiteral("root-started %1").arg(epochNanoseconds()));
        measure(root, options);
    });
    entry.start();
    const int code = QApplication::exec();
    application.removeEventFilter(&firstFrame);
    return code;
}
