#include "MemoryRelease.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quindle {

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void releaseFreedMemorySoon(std::chrono::milliseconds quiet)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    // Goes with the application, so it never outlives the event loop it runs on.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(application);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, application, [] { releaseFreedMemory(); });
    }
    timer->start(quiet);
}

} // namespace quindle
