// Starts the client as main() does, on a device with nothing stored, and reports from inside:
//   main-entered, application-made, root-started, first-frame
//                wall-clock times (nanoseconds since the epoch) of main() being entered, the application
//                object made, the application root started and the splash's first painted frame; the
//                script subtracts the time it started the process
//   first-frame-cpu
//                the process's processor time up to that frame, in milliseconds: on a busy machine the
//                wall-clock times wander with the load, this much less
//   --bare       the same times for a bare Qt Widgets window of the same size instead of the client
//                (no root-started), the yardstick for the first frame
//   --picture FILE
//                with --startup-only: saves a picture of the window once the login screen has settled,
//                the client as it really starts (theme, fonts and tray come in after the first frame)
//   --first-frame-only
//                ends the process the moment the first frame is painted, without tearing anything
//                down, so that a profiler sees the start-up and nothing after it
//   rss          resident memory once the login screen has settled
//   globe        repaints of the login screen's globe per second, and the process's CPU over that time
//   hidden       paints and timer events anywhere in the process while the window is hidden
// Run it through measure_shell.sh, which starts Xvfb and repeats the start-up for a warm figure.

#include "brand/BrandGlobe.h"
#include "core/Async.h"
#include "shell/DesktopApp.h"
#include "shell/Navigator.h"
#include "shell/Routes.h"
#include "shell/StartUp.h"
#include "storage/SecretBackend.h"
#include "theme/Fonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#include <QCoroSignal>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace quindle;
using namespace std::chrono_literals;

namespace {

qint64 epochNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QString residentMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    }
    return QStringLiteral("unknown");
}

void report(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Counts paint and timer events, per receiver, for as long as it is installed.
class EventCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The probe's own wait is not the application's doing.
        if (watched->objectName() == QLatin1String("probeTimer"))
            return false;
        if (event->type() == QEvent::Paint)
            ++paints[nameOf(watched)];
        else if (event->type() == QEvent::Timer)
            ++timers[nameOf(watched)];
        return false;
    }
    // A timer is named by what owns it, which says more than "QTimer".
    static QString nameOf(const QObject* object)
    {
        QString name = QString::fromLatin1(object->metaObject()->className());
        if (object->parent())
            name += QStringLiteral(" in ") + QString::fromLatin1(object->parent()->metaObject()->className());
        return name;
    }
    QHash<QString, int> paints;
    QHash<QString, int> timers;
};

QString describe(const QHash<QString, int>& counts)
{
    int total = 0;
    QStringList parts;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        total += it.value();
        parts << it.key() + QLatin1Char('=') + QString::number(it.value());
    }
    return QString::number(total) +
           (parts.isEmpty() ? QString() : QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')'));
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

// The yardstick: a plain window of the client's size, shown as soon as the application exists.
void endAtOnce()
{
    std::fflush(stdout);
    std::_Exit(0);
}

int bareWindow(QApplication& application, bool firstFrameOnly)
{
    FirstFrame firstFrame(QStringLiteral("bareWindow"));
    // Once the frame is painted there is nothing more to see; leave from the event loop.
    firstFrame.onFrame = [firstFrameOnly] {
        if (firstFrameOnly)
            endAtOnce();
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    };
    application.installEventFilter(&firstFrame);
    QWidget window;
    window.setObjectName(QStringLiteral("bareWindow"));
    window.setWindowTitle(QStringLiteral("Quindle"));
    window.resize(900, 700);
    window.show();
    const int code = QApplication::exec();
    application.removeEventFilter(&firstFrame);
    return code;
}

struct Options {
    bool startupOnly = false;
    QString picture;
    int globeSeconds = 60;
    int hiddenSeconds = 10;
};

QCoro::Task<> probe(DesktopApp* root, Options options)
{
    Navigator* navigator = root->navigator();
    QObject::connect(navigator, &Navigator::routeChanged, navigator,
                     [](const QString& route) { report(QStringLiteral("route %1").arg(route)); });
    while (navigator->currentRoute() != routes::login)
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
    report(QStringLiteral("rss-login %1").arg(residentMemory()));

    auto* globe = navigator->currentScreen()->findChild<BrandGlobe*>();
    EventCounter globePaints;
    globe->installEventFilter(&globePaints);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    co_await sleepFor(std::chrono::seconds(options.globeSeconds));
    const double seconds = wall.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    globe->removeEventFilter(&globePaints);
    int globeFrames = 0;
    for (int count : std::as_const(globePaints.paints))
        globeFrames += count;
    report(QStringLiteral("globe-repaints-per-second %1").arg(globeFrames / seconds, 0, 'f', 2));
    report(QStringLiteral("cpu-percent-of-one-core %1 over %2 s")
               .arg(100 * cpu / seconds, 0, 'f', 2)
               .arg(seconds, 0, 'f', 1));

    root->window()->hide();
    co_await sleepFor(500ms);
    EventCounter hidden;
    QTimer wait;
    wait.setObjectName(QStringLiteral("probeTimer"));
    wait.setSingleShot(true);
    wait.setInterval(std::chrono::seconds(options.hiddenSeconds));
    qApp->installEventFilter(&hidden);
    const double hiddenCpuBefore = cpuSeconds();
    wait.start();
    co_await qCoro(&wait, &QTimer::timeout);
    qApp->removeEventFilter(&hidden);
    report(QStringLiteral("hidden-paints %1").arg(describe(hidden.paints)));
    report(QStringLiteral("hidden-timer-events %1").arg(describe(hidden.timers)));
    report(QStringLiteral("hidden-cpu-seconds %1 over %2 s")
               .arg(cpuSeconds() - hiddenCpuBefore, 0, 'f', 3)
               .arg(options.hiddenSeconds));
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
    parser.addOption({QStringLiteral("startup-only"), QStringLiteral("Stop once the login screen is up.")});
    parser.addOption({QStringLiteral("bare"), QStringLiteral("Show a bare window instead of the client.")});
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
    const bool bare = parser.isSet(QStringLiteral("bare"));
    const bool firstFrameOnly = parser.isSet(QStringLiteral("first-frame-only"));
    const Options options{parser.isSet(QStringLiteral("startup-only")), parser.value(QStringLiteral("picture")),
                          parser.value(QStringLiteral("seconds")).toInt(),
                          parser.value(QStringLiteral("hidden-seconds")).toInt()};
    QStandardPaths::setTestModeEnabled(true);

    // As main() does; the bare window, which shows no text, has no use for it.
    if (!bare)
        warmFontConfiguration();
    QApplication application(argc, argv);
    report(QStringLiteral("application-made %1").arg(epochNanoseconds()));
    if (bare)
        return bareWindow(application, firstFrameOnly);
    FirstFrame firstFrame(QStringLiteral("blueBrandLayout"));
    if (firstFrameOnly)
        firstFrame.onFrame = endAtOnce;
    application.installEventFilter(&firstFrame);

    registerPlatformFacilities();
    // A device with nothing stored, without asking a desktop keyring.
    setDefaultSecretBackend(std::make_shared<MemorySecretBackend>());
    QApplication::setQuitOnLastWindowClosed(false);

    EntryPoint entry;
    QObject::connect(&entry, &EntryPoint::rootStarted, &entry, [options](DesktopApp* root) {
        report(QStringLiteral("root-started %1").arg(epochNanoseconds()));
        probe(root, options);
    });
    entry.main();
    const int code = QApplication::exec();
    application.removeEventFilter(&firstFrame);
    return code;
}
