#pragma once

// What the measuring probes have in common: their report lines, the process's memory and processor
// time, and watching a stretch of the run for what paints and which timers fire in it.

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>

class QWidget;

namespace quindle::probe {

// Writes one line of the report and flushes it at once, so that a script reading the pipe has it even
// when the process is ended before it can exit.
void report(const QString& line);

// Resident memory as /proc/self/status gives it ("41812 kB"), or "unknown".
QString residentMemory();
// Resident memory and its parts: "VmRSS 41812 kB RssAnon 9000 kB RssFile 30000 kB RssShmem 2812 kB".
// RssAnon is what the process itself made (heap, stacks); RssFile the pages of its libraries and
// files, shared with every other process that maps them.
QString memoryFigures();

// Processor time the process has used so far, user and system together, in seconds.
double cpuSeconds();

// How an EventCounter names the receivers it counts.
enum class Naming {
    // "quindle::ElapsedText"
    byClass,
    // "QTimer in quindle::BrandGlobe": a timer says more by what owns it than by being a QTimer.
    byClassAndParent,
};

// Counts paint and timer events per receiver for as long as it is installed as an event filter. The
// probe's own waits (sleepOn) are not the application's doing and are left out.
class EventCounter : public QObject {
public:
    explicit EventCounter(Naming naming = Naming::byClass);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QHash<QString, int> paints;
    QHash<QString, int> timers;

private:
    Naming _naming;
};

int total(const QHash<QString, int>& counts);

// The total, then each receiver's count: "18 (QWidget=12, quindle::ElapsedText=3, …)", or "0".
QString describe(const QHash<QString, int>& counts);

// Waits on a timer of the probe's own, which the counters leave out.
QCoro::Task<> sleepOn(std::chrono::milliseconds duration);

// What a watched stretch of the run saw.
struct Watched {
    QHash<QString, int> paints;
    QHash<QString, int> timers;
    double seconds = 0;
    double cpuSeconds = 0;

    // The processor time as a share of one core, and over how long: "0.15 over 3.0 s".
    QString cpuPercentOfOneCore() const;
};

// Counts the paints and timer events `target` receives over `duration` (with the application as the
// target, those of every object in the process), along with the wall-clock and processor time.
QCoro::Task<Watched> watch(QObject* target, std::chrono::milliseconds duration, Naming naming = Naming::byClass);

// Hides the window, lets it settle, and reports what still paints, ticks and costs processor time over
// `seconds`: the lines hidden-paints, hidden-timer-events and hidden-cpu-seconds.
QCoro::Task<> reportWhileHidden(QWidget* window, int seconds, Naming naming);

} // namespace quindle::probe
