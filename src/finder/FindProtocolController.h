#pragma once

#include "FindProtocolState.h"
#include "FinderTimings.h"
#include "catalogue/VpnServer.h"
#include "core/ProviderContainer.h"
#include "core/StateHolder.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace quindle {

class WindowsServerBuilder;

// The state of an open finder dialog, and the run that fills it: each transport the selected
// location offers is really connected in a fixed order, and the first that comes up, reaches the
// internet and stays up wins. The winner stays connected and remains the saved transport; after a
// failure or a cancel the tunnel is stopped. The run starts when the object is made and ends at
// its next check once the object is cancelled or destroyed.
class FindProtocolController : public QObject, public StateHolder<FindProtocolState> {
    Q_OBJECT
public:
    // The run may go on briefly after this object is gone, to stop the tunnel it started; a
    // container that goes away ends it.
    explicit FindProtocolController(VpnServer selected, ProviderContainer& container = ProviderContainer::global(),
                                    FinderTimings timings = {}, QObject* parent = nullptr);
    ~FindProtocolController() override;

    const VpnServer& selectedServer() const { return _selected; }

    // The Cancel button: stops the run and asks to close with no result.
    void cancel();
    // The Done button, once finished: asks to close with the winner as result.
    void done();
    // What the dialog gives its caller once closed: the winner after done(), otherwise nothing.
    const std::optional<QString>& result() const { return _result; }

Q_SIGNALS:
    void closeRequested();

private:
    struct Run;

    // Keeps anything unforeseen from escaping into the event loop.
    static QCoro::Task<> _start(Run run);
    static QCoro::Task<> _run(Run run);
    static QCoro::Task<> _tryCandidates(Run run, WindowsServerBuilder builder, QStringList candidates);
    // Nothing when the transport works, else why it did not.
    static QCoro::Task<std::optional<QString>> _connectAndVerify(Run run, VpnServer server, QString token);
    static QCoro::Task<bool> _awaitConnected(Run run, milliseconds limit);
    static QCoro::Task<bool> _stableFor(Run run, milliseconds window);
    static QCoro::Task<> _stop(Run run);
    static void _fail(const Run& run);

    void _rebuild(const std::function<void(FindProtocolState&)>& change);

    VpnServer _selected;
    std::optional<QString> _result;
};

// True while a finder dialog is open, so the home screen can hold back its own reactions to the
// tunnel changes the finder causes.
bool finderOpen();

} // namespace quindle
