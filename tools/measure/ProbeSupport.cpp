/*
 * Measures the running process from inside: memory comes from /proc/self/status, processor time
 * from getrusage, and paint and timer events from an event filter. watch() ties these together by
 * installing the filter, waiting in sleepOn, taking the differences and moving the counts into its
 * result. reportWhileHidden runs it on the application object and prints through report. The
 * filter and sleepOn share one timer name, by which the probe's own wait is kept out of the
 * counts.
 */
#include "ProbeSupport.h"
#include "core/SignalWait.h"

#include "core/Async.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>

using namespace std::chrono_literals;

namespace quindle::probe {

namespace {

const QLatin1String probeTimerName("probeTimer");

QString nameOf(const QObject* object, Naming naming)
{
    // The meta-object knows only classes declared with Q_OBJECT, so a subclass without it is
    // counted under its nearest base that has it.
    QString name = QString::fromLatin1(object->metaObject()->className());
    if (naming == Naming::byClassAndParent && object->parent())
        name += QStringLiteral(" in ") + QString::fromLatin1(object->parent()->metaObject()->className());
    return name;
}

} // namespace

void report(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

namespace {

// The named lines of /proc/self/status, in the order given: "41812 kB" each, or "unknown".
QStringList statusFigures(const QList<QByteArray>& names)
{
    // Filled in advance, so a file that can't be opened or a name that isn't found leaves
    // "unknown", and the result has one entry per name, which lets callers index it freely.
    QStringList figures(names.size(), QStringLiteral("unknown"));
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return figures;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmRSS:   41812 kB" gives the name VmRSS and, once trimmed, the figure "41812 kB". The
        // empty piece after the last newline has no colon and is passed over.
        const qsizetype colon = line.indexOf(':');
        const qsizetype index = names.indexOf(line.left(colon));
        if (colon > 0 && index >= 0)
            figures[index] = QString::fromLatin1(line.mid(colon + 1).trimmed());
    }
    return figures;
}

} // namespace

QString residentMemory()
{
    return statusFigures({"VmRSS"}).first();
}

QString memoryFigures()
{
    const QList<QByteArray> names = {"VmRSS", "RssAnon", "RssFile", "RssShmem"};
    const QStringList figures = statusFigures(names);
    QStringList parts;
    for (qsizetype i = 0; i < names.size(); ++i)
        parts << QString::fromLatin1(names[i]) + QLatin1Char(' ') + figures[i];
    return parts.join(QLatin1Char(' '));
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The microseconds of both parts are added before dividing, so no carry is needed: 1 s 600000
    // µs of user and 2 s 700000 µs of system time give 3 + 1.3 = 4.3.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

EventCounter::EventCounter(Naming naming)
    : _naming(naming)
{
}

bool EventCounter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched->objectName() == probeTimerName)
        return false;
    if (event->type() == QEvent::Paint)
        ++paints[nameOf(watched, _naming)];
    else if (event->type() == QEvent::Timer)
        ++timers[nameOf(watched, _naming)];
    // False lets the event go on to its receiver, so counting doesn't change what the application
    // does.
    return false;
}

int total(const QHash<QString, int>& counts)
{
    int sum = 0;
    for (int count : counts)
        sum += count;
    return sum;
}

QString describe(const QHash<QString, int>& counts)
{
    QStringList parts;
    // A QHash has no fixed order, so the receivers may be listed differently from one run to the
    // next.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        parts << it.key() + QLatin1Char('=') + QString::number(it.value());
    return QString::number(total(counts)) +
           (parts.isEmpty() ? QString() : QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')'));
}

QCoro::Task<> sleepOn(std::chrono::milliseconds duration)
{
    QTimer wait;
    // The name must be set before the timer can fire, or an installed EventCounter would count
    // this wait.
    wait.setObjectName(probeTimerName);
    wait.setSingleShot(true);
    wait.setInterval(duration);
    wait.start();
    co_await signalOf(&wait, &QTimer::timeout);
}

QString Watched::cpuPercentOfOneCore() const
{
    // 0.0045 s of processor time over 3 s gives "0.15 over 3.0 s". It needs seconds above zero, as
    // watch() leaves it after a wait.
    return QStringLiteral("%1 over %2 s").arg(100 * cpuSeconds / seconds, 0, 'f', 2).arg(seconds, 0, 'f', 1);
}

QCoro::Task<Watched> watch(QObject* target, std::chrono::milliseconds duration, Naming naming)
{
    // The target may go while the probe waits; a filter is then nothing to take off.
    QPointer<QObject> watched = target;
    EventCounter counter(naming);
    watched->installEventFilter(&counter);
    // Processor time is that of the whole process, even when the target is a single object.
    const double cpuBefore = probe::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    co_await sleepOn(duration);
    Watched seen;
    // The elapsed time is measured, not taken from the duration asked for, because a busy event
    // loop delivers the timeout late.
    seen.seconds = wall.elapsed() / 1000.0;
    seen.cpuSeconds = probe::cpuSeconds() - cpuBefore;
    if (watched)
        watched->removeEventFilter(&counter);
    seen.paints = std::move(counter.paints);
    seen.timers = std::move(counter.timers);
    co_return seen;
}

QCoro::Task<> reportWhileHidden(QWidget* window, int seconds, Naming naming)
{
    // The window is not shown again afterwards; a caller that needs it visible has to show it.
    window->hide();
    // What the hiding itself sets off (the last paints, a closing animation) is not idle cost.
    co_await sleepFor(500ms);
    const Watched hidden = co_await watch(qApp, std::chrono::seconds(seconds), naming);
    report(QStringLiteral("hidden-paints %1").arg(describe(hidden.paints)));
    report(QStringLiteral("hidden-timer-events %1").arg(describe(hidden.timers)));
    report(QStringLiteral("hidden-cpu-seconds %1 over %2 s").arg(hidden.cpuSeconds, 0, 'f', 3).arg(seconds));
}

} // namespace quindle::probe
