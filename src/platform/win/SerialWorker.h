#pragma once

// One thread of its own that runs jobs one after another, in the order they were posted. The
// component's calls into the system block (a hang-up waits for the connection to go, the filter
// engine may wait for its service), so they run here and never on the caller's thread.

#include <functional>
#include <memory>

namespace quindle::winvpn {

class SerialWorker {
public:
    SerialWorker();
    // Stops, as stop() does.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Thread-safe. A job posted after the worker has begun to stop is dropped.
    void post(std::function<void()> job);
    // Finishes the job under way, drops the rest and returns once the thread has ended. Not from a
    // job of this worker.
    void stop();

private:
    struct Queue;
    std::unique_ptr<Queue> _queue;
};

} // namespace quindle::winvpn
