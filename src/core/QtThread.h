#pragma once

#include <QThreadPool>

#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace quindle {

// Runs `work` on one of Qt's pooled threads and gives its result through the future. Work that
// touches Qt objects (images, painters) runs there rather than on a thread of the C++ runtime
// (std::async): Qt keeps a record of every thread its objects are used on, and on Windows it faults
// ending that record for a runtime thread that has already gone. The application waits for pooled
// work before it ends.
template <typename Work> std::future<std::invoke_result_t<Work>> startOnQtThread(Work work)
{
    auto task = std::make_shared<std::packaged_task<std::invoke_result_t<Work>()>>(std::move(work));
    std::future<std::invoke_result_t<Work>> result = task->get_future();
    QThreadPool::globalInstance()->start([task] { (*task)(); });
    return result;
}

} // namespace quindle
