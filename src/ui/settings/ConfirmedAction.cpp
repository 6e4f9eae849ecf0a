/*
 * Wraps the confirm action so that its progress, shared with the waiting coroutine, outlives the
 * dialog and yields the answer.
 */
#include "ConfirmedAction.h"

#include <QCoroSignal>

#include <memory>

namespace quindle {

namespace {
QCoro::Task<> runTracked(std::shared_ptr<ConfirmProgress> progress, std::function<QCoro::Task<>()> action)
{
    progress->running = true;
    std::exception_ptr failure;
    try {
        if (action)
            co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    progress->running = false;
    // Once true it stays true: a failed run followed by a good retry answers true.
    progress->succeeded = progress->succeeded || !failure;
    Q_EMIT progress->runEnded();
    // The dialog learns of the failure and stays open.
    if (failure)
        std::rethrow_exception(failure);
}
} // namespace

QCoro::Task<bool> confirmWithDialog(QWidget* parent, ModernDialogOptions options)
{
    auto progress = std::make_shared<ConfirmProgress>();
    options.onConfirm = [progress, action = std::move(options.onConfirm)]() { return runTracked(progress, action); };
    co_await ModernDialog::ask(parent, std::move(options));
    // Waits only while a run is under way; a runEnded that has already been emitted would not come
    // again.
    if (progress->running)
        co_await qCoro(progress.get(), &ConfirmProgress::runEnded);
    co_return progress->succeeded;
}

} // namespace quindle
