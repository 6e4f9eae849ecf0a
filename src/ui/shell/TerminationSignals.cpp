/*
 * Carries ending signals from a signal handler to the Qt event loop through a socket pair. The
 * handler writes one byte to the first end, the notifier watches the second, and _onSignal reads
 * it there and emits `requested`. The socket pair and the earlier signal actions are process-wide,
 * because a signal handler has no object to work on.
 */
#include "TerminationSignals.h"

#include "core/Diagnostics.h"

#include <QSocketNotifier>

#if defined(Q_OS_UNIX)
#include <array>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace quindle {

#if defined(Q_OS_UNIX)

namespace {

constexpr std::array<int, 3> endingSignals{SIGTERM, SIGINT, SIGHUP};

// The handler may only do what is async-signal-safe: it writes the signal's number to a socket that
// the event loop watches, and after the first one gives the signals back to their default action.
int pipeEnds[2] = {-1, -1};
std::array<struct sigaction, endingSignals.size()> earlierActions{};

extern "C" void onEndingSignal(int number)
{
    // The handler can interrupt code that is about to read errno, so the calls below must not
    // change it.
    const int savedErrno = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int ending : endingSignals)
        ::sigaction(ending, &fallback, nullptr);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    // An open first end marks a living instance. A refused second instance has no notifier, which
    // is how its destructor knows to leave the sockets and handlers alone.
    if (pipeEnds[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) {
        diagnostic(QStringLiteral("Ending signals are not watched: ") +
                   (pipeEnds[0] != -1 ? QStringLiteral("already watched") : QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    ::fcntl(pipeEnds[0], F_SETFL, ::fcntl(pipeEnds[0], F_GETFL) | O_NONBLOCK);
    _notifier = std::make_unique<QSocketNotifier>(pipeEnds[1], QSocketNotifier::Read);
    connect(_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::_onSignal);
    // The handlers go in last, so even a signal that arrives at once finds the sockets and the
    // notifier ready.
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < endingSignals.size(); ++i)
        ::sigaction(endingSignals[i], &action, &earlierActions[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (!_notifier)
        return;
    // The handlers are put back before the sockets close; otherwise a late signal could write to a
    // closed descriptor.
    for (std::size_t i = 0; i < endingSignals.size(); ++i)
        ::sigaction(endingSignals[i], &earlierActions[i], nullptr);
    _notifier.reset();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void TerminationSignals::_onSignal()
{
    // Signals that arrive close together are read in one go and make one request, named after the
    // first byte: SIGTERM is reported as 15.
    char bytes[16];
    const ssize_t count = ::read(pipeEnds[1], bytes, sizeof bytes);
    if (count <= 0)
        return;
    diagnostic(QStringLiteral("Asked to end by signal %1; quitting").arg(int(bytes[0])));
    Q_EMIT requested();
}

#else

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::_onSignal() {}

#endif

} // namespace quindle
