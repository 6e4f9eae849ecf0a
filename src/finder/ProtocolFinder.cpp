#include "ProtocolFinder.h"

#include "app/DeploymentSettings.h"
#include "core/Async.h"
#include "core/Http.h"

#include <QElapsedTimer>

namespace quindle {

QCoro::Task<bool> ProtocolFinder::onlineTest(ProbeTimings timings)
{
    QElapsedTimer clock;
    clock.start();
    do {
        if (co_await _get204(timings))
            co_return true;
        co_await sleepFor(timings.retryPause);
    } while (milliseconds(clock.elapsed()) < timings.retryWindow);
    co_return false;
}

// A portal's redirect is exactly the answer that must not count, and getStaged never follows one.
QCoro::Task<bool> ProtocolFinder::_get204(ProbeTimings timings)
{
    StagedGet request{.url = QUrl(deployment().probeUrl), .limits = timings.stages, .acceptedStatus = 204};
    const std::optional<QByteArray> answer = co_await getStaged(std::move(request));
    co_return answer.has_value();
}

} // namespace quindle
