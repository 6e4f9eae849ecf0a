#include "FindProtocolDialog.h"

#include "FindProtocolView.h"
#include "finder/FindProtocolController.h"
#include "finder/FinderTexts.h"

namespace quindle {

namespace {
QPointer<FindProtocolDialog> openDialog;
} // namespace

FindProtocolDialog::FindProtocolDialog(VpnServer selected, ProviderContainer& container, FinderTimings timings,
                                       QWidget* parent)
    : CardDialog(parent, OutsideClick::ignored)
    , _locationName(selected.name)
{
    setObjectName(QStringLiteral("findProtocolDialog"));
    setWindowTitle(finder::testingTitle);
    setAccessibleName(finder::testingTitle);
    _view = new FindProtocolView(this);
    setCard(_view);

    _controller = std::make_unique<FindProtocolController>(std::move(selected), container, std::move(timings));
    _view->setView(FindProtocolPresentation::view(_controller->state(), _locationName));
    _controller->addListener([this](const FindProtocolState&, const FindProtocolState& next) {
        _view->setView(FindProtocolPresentation::view(next, _locationName));
    });
    connect(_controller.get(), &FindProtocolController::closeRequested, this,
            [this] { _finish(_controller ? _controller->result() : std::nullopt); });
    connect(_view, &FindProtocolView::cancelPressed, this, [this] {
        if (_controller)
            _controller->cancel();
    });
    connect(_view, &FindProtocolView::donePressed, this, [this] {
        if (_controller)
            _controller->done();
    });
    openDialog = this;
}

FindProtocolDialog::~FindProtocolDialog()
{
    const std::optional<QString> winner = _finishedWinner();
    // Ends the run, if closing has not already.
    _controller.reset();
    if (_outcome && !_finished)
        _outcome->settle(winner);
}

std::optional<QString> FindProtocolDialog::_finishedWinner() const
{
    if (!_controller || !_controller->state()._finished)
        return std::nullopt;
    return _controller->state()._winner;
}

FindProtocolDialog* FindProtocolDialog::current()
{
    return openDialog;
}

void FindProtocolDialog::reject()
{
    // A finished run has told the user what it set; going away from it however is its Done, never
    // an undoing of the winner.
    if (_controller && _controller->state()._finished)
        _controller->done();
    else if (_controller)
        _controller->cancel();
    else
        _finish(std::nullopt);
}

void FindProtocolDialog::_finish(std::optional<QString> winner)
{
    if (_finished)
        return;
    _finished = true;
    _result = std::move(winner);
    if (openDialog == this)
        openDialog = nullptr;
    // Disposing of the state ends the run and clears finderOpen the moment the dialog closes. This
    // runs inside the state's own signal; nothing of it is touched afterwards.
    _controller.reset();
    done(_result ? Accepted : Rejected);
    if (_outcome)
        _outcome->settle(_result);
}

QCoro::Task<std::optional<QString>> FindProtocolDialog::show(QWidget* context, VpnServer selected,
                                                             ProviderContainer& container, FinderTimings timings)
{
    auto outcome = std::make_unique<FinderOutcome>();
    QPointer dialog = new FindProtocolDialog(std::move(selected), container, std::move(timings), context);
    dialog->setOutcome(outcome.get());
    dialog->open();
    const std::optional<QString> winner = co_await outcome->wait();
    if (dialog)
        dialog->deleteLater();
    co_return winner;
}

} // namespace quindle
