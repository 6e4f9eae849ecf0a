#include "MemoryRelease.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quindle {

namespace {

std::vector<std::function<void()>>& releases()
{
    static std::vector<std::function<void()>> all;
    return all;
}

} // namespace

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    for (const auto& release : releases())
        release();
}

void alsoOnRelease(std::function<void()> release)
{
    releases().push_back(std::move(release));
}

void dropFilePages(const void* begin, std::size_t size)
{
#if defined(Q_OS_WIN)
    // Unlocking pages that were never locked takes them out of the working set (and fails with
    // ERROR_NOT_LOCKED, which is what is meant); the system rounds to whole pages itself.
    if (size > 0)
        VirtualUnlock(const_cast<void*>(begin), size);
#elif defined(Q_OS_UNIX)
    // Only whole pages inside the data: its first and last page may hold other data in use.
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto start = (std::uintptr_t(begin) + page - 1) / page * page;
    const auto end = (std::uintptr_t(begin) + size) / page * page;
    // The mapping is private and read-only: its dropped pages are read from the file again on use.
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
#else
    Q_UNUSED(begin);
    Q_UNUSED(size);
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
