/*
 * The worker's thread sleeps until the queue holds a job or the stop flag is set, takes the front
 * job under the lock and runs it with the lock released. post() adds to the queue under the same
 * lock and wakes the thread; stop() sets the flag, empties the queue and waits for the thread to
 * end.
 */
#include "SerialWorker.h"

#include <windows.h>

#include <deque>

namespace quindle::winvpn {

struct SerialWorker::Queue {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE ready = CONDITION_VARIABLE_INIT;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    HANDLE thread = nullptr;

    static DWORD WINAPI run(void* parameter)
    {
        auto& queue = *static_cast<Queue*>(parameter);
        while (true) {
            std::function<void()> job;
            AcquireSRWLockExclusive(&queue.lock);
            while (queue.jobs.empty() && !queue.stopping)
                SleepConditionVariableSRW(&queue.ready, &queue.lock, INFINITE, 0);
            // Tested ahead of the queue, so a stop takes effect even if jobs are waiting.
            if (queue.stopping) {
                ReleaseSRWLockExclusive(&queue.lock);
                return 0;
            }
            job = std::move(queue.jobs.front());
            queue.jobs.pop_front();
            // An SRW lock is not recursive: a job that calls post() would deadlock if it ran with
            // the lock held.
            ReleaseSRWLockExclusive(&queue.lock);
            try {
                job();
            } catch (...) {
                // A job's failure is its own; the ones after it still run.
            }
        }
    }
};

SerialWorker::SerialWorker()
    : _queue(std::make_unique<Queue>())
{
    _queue->thread = CreateThread(nullptr, 0, &Queue::run, _queue.get(), 0, nullptr);
}

SerialWorker::~SerialWorker()
{
    stop();
}

void SerialWorker::stop()
{
    // Destroyed on return, outside the lock, because freeing a job's captures can run arbitrary
    // code.
    std::deque<std::function<void()>> dropped;
    AcquireSRWLockExclusive(&_queue->lock);
    _queue->stopping = true;
    dropped.swap(_queue->jobs);
    ReleaseSRWLockExclusive(&_queue->lock);
    WakeAllConditionVariable(&_queue->ready);
    // Null after a first stop(), so the destructor can call it again.
    if (_queue->thread) {
        WaitForSingleObject(_queue->thread, INFINITE);
        CloseHandle(_queue->thread);
        _queue->thread = nullptr;
    }
}

void SerialWorker::post(std::function<void()> job)
{
    AcquireSRWLockExclusive(&_queue->lock);
    const bool accepted = !_queue->stopping && _queue->thread;
    if (accepted)
        _queue->jobs.push_back(std::move(job));
    ReleaseSRWLockExclusive(&_queue->lock);
    if (accepted)
        WakeConditionVariable(&_queue->ready);
}

} // namespace quindle::winvpn
