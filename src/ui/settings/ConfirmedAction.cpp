#include "ConfirmedAction.h"

#include "core/Async.h"

#include <memory>

namespace quindle {

namespace {
// Follows the confirm action of one dialog, which may run again after a failure: the end of the
// latest run and whether any run has finished without failing.
struct ConfirmRuns {
    std::shared_ptr<Settlement<>> latest;
    bool succeeded = false;
};

QCoro::Task<> runTracked(std::shared_ptr<ConfirmRuns> runs, std::function<QCoro::Task<>()> action)
{
    auto ended = std::make_shared<Settlement<>>();
    runs->latest = ended;
    TaskOutcome<> outcome;
    if (action)
        outcome = co_await outcomeOf(action());
    runs->succeeded = runs->succeeded || !outcome.failure;
    ended->settle();
    // The dialog learns of the failure and stays open.
    outcome.take();
}
} // namespace

QCoro::Task<bool> confirmWithDialog(QWidget* parent, ModernDialogOptions options)
{
    auto runs = std::make_shared<ConfirmRuns>();
    options.onConfirm = [runs, action = std::move(options.onConfirm)]() { return runTracked(runs, action); };
    co_await ModernDialog::ask(parent, std::move(options));
    if (const std::shared_ptr<Settlement<>> latest = runs->latest)
        co_await latest->wait();
    co_return runs->succeeded;
}

} // namespace quindle
