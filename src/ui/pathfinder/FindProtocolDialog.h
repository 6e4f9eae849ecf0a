#pragma once

#include "catalogue/VpnServer.h"
#include "core/Async.h"
#include "core/ProviderContainer.h"
#include "finder/FinderTimings.h"
#include "widgets/CardDialog.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

namespace quindle {

class FindProtocolController;
class FindProtocolView;

// Carries the finder's result to the coroutine that waits for it. It lives apart from the dialog,
// so the waiter also learns of a dialog that was destroyed without being closed.
using FinderOutcome = Settlement<std::optional<QString>>;

// The protocol finder over a window: it runs the finder for one location while it is open and shows
// the run as it goes. Making the dialog starts the run; closing it in any way (Cancel, Done, Escape,
// the window's close, its owner going away) ends it. Once the run has finished, every way of
// closing it counts as Done. A click outside it does nothing.
class FindProtocolDialog : public CardDialog {
    Q_OBJECT
public:
    FindProtocolDialog(VpnServer selected, ProviderContainer& container, FinderTimings timings = {},
                       QWidget* parent = nullptr);
    ~FindProtocolDialog() override;

    // Opens the finder for `selected` over `context`'s window (modal, without a nested event loop)
    // and completes with the winning transport token after Done, with nothing otherwise.
    static QCoro::Task<std::optional<QString>> show(QWidget* context, VpnServer selected,
                                                    ProviderContainer& container = ProviderContainer::global(),
                                                    FinderTimings timings = {});
    using QDialog::show;

    // The finder dialog open now, or null.
    static FindProtocolDialog* current();

    // Set before the dialog is opened to receive its result.
    void setOutcome(FinderOutcome* outcome) { _outcome = outcome; }
    FindProtocolView* view() const { return _view; }
    // The run's state while open; null once closed.
    FindProtocolController* controller() const { return _controller.get(); }
    // The winner once closed with Done.
    const std::optional<QString>& result() const { return _result; }

    // Escape and the window's close: the same as Cancel while testing, as Done once finished.
    void reject() override;

private:
    void _finish(std::optional<QString> winner);
    // The run's winner once it has finished; nothing while it runs or after none worked.
    std::optional<QString> _finishedWinner() const;

    QString _locationName;
    FindProtocolView* _view = nullptr;
    std::unique_ptr<FindProtocolController> _controller;
    QPointer<FinderOutcome> _outcome;
    std::optional<QString> _result;
    bool _finished = false;
};

} // namespace quindle
