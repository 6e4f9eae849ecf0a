#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace quindle {

// Turns the signals that ask a process to end (SIGTERM from a session ending or a service manager,
// SIGINT from a terminal, SIGHUP from a closed terminal) into one `requested` signal on the event
// loop, so that the client ends the way its Quit does: the tunnel taken down, the work folder with
// the credentials removed. A second such signal, while that is under way, ends the process at once.
// One instance at a time; the earlier handlers come back when it goes. Does nothing on Windows, whose
// GUI processes are not ended this way.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void requested();

private:
    void _onSignal();

    std::unique_ptr<QSocketNotifier> _notifier;
};

} // namespace quindle
