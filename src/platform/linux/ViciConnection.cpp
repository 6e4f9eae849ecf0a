/*
 * Carries vici packets over a non-blocking Unix stream socket and turns each wait into a poll with
 * a limit. Requests go out through _send; _receive reads the four length bytes and then the body,
 * and _answer hands events to the caller's sink until another type of packet arrives. Commands and
 * registrations are built on that pair, so one exchange must finish before the next begins. A
 * failure that could leave the byte stream out of step closes the socket, and open must be called
 * again.
 */
#include "ViciConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quindle::vici {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds and never goes below 0, since a negative poll timeout means
// waiting without end. The cap keeps a far deadline within int. With 1.9 ms left the result is 1;
// past the deadline it is 0, and poll looks once and returns.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : int(std::min<long long>(left, 1 << 30));
}

} // namespace

Connection::Connection(std::string socketPath)
    : _path(std::move(socketPath))
{
    // The pipe lets interrupt() end a poll from another thread. It is non-blocking so that
    // draining it stops at the last byte instead of hanging; without a pipe both ends are -1 and
    // waits go on without it.
    if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        _wake[0] = _wake[1] = -1;
}

Connection::~Connection()
{
    close();
    for (const int end : _wake)
        if (end >= 0)
            ::close(end);
}

bool Connection::_fail(std::string why)
{
    _error = std::move(why);
    return false;
}

bool Connection::open(std::chrono::milliseconds limit)
{
    close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero needs a byte too: sun_path holds 108 bytes on Linux, so the longest
    // path that passes has 107.
    if (_path.size() >= sizeof address.sun_path)
        return _fail("the socket path " + _path + " is too long");
    std::memcpy(address.sun_path, _path.c_str(), _path.size() + 1);
    _socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (_socket < 0)
        return _fail(std::strerror(errno));
    if (::connect(_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS && errno != EAGAIN) {
        // The text is built before close(), which may overwrite errno.
        const std::string why = _path + ": " + std::strerror(errno);
        close();
        return _fail(why);
    }
    // A connect still under way reports its result through SO_ERROR once the socket is writable.
    // When the poll times out, error is still 0 and the text becomes "no answer".
    pollfd waiting{.fd = _socket, .events = POLLOUT, .revents = 0};
    int error = 0;
    socklen_t size = sizeof error;
    if (::poll(&waiting, 1, int(limit.count())) != 1 ||
        ::getsockopt(_socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        close();
        return _fail(_path + ": " + (error ? std::strerror(error) : "no answer"));
    }
    return true;
}

void Connection::close()
{
    if (_socket >= 0)
        ::close(_socket);
    // -1 marks the connection as closed for isOpen(), _send and _receive, and makes a second
    // close() do nothing.
    _socket = -1;
}

void Connection::interrupt()
{
    // Touches only the pipe, not the socket or _error, which the thread using the connection works
    // with. The byte stays until a wait in _readExactly drains it, so one written between waits
    // ends the next wait.
    if (_wake[1] >= 0) [[maybe_unused]]
        const auto written = ::write(_wake[1], "x", 1);
}

bool Connection::_send(const Packet& packet)
{
    if (_socket < 0)
        return _fail("not connected");
    const auto bytes = encodePacket(packet);
    if (!bytes)
        return _fail("the request is too large for vici");
    std::size_t sent = 0;
    // One deadline covers the whole packet, however many pieces the socket takes it in.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (sent < bytes->size()) {
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE instead of
        // returning an error.
        const ssize_t written = ::send(_socket, bytes->data() + sent, bytes->size() - sent, MSG_NOSIGNAL);
        if (written > 0) {
            sent += std::size_t(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
            const std::string why = std::strerror(errno);
            close();
            return _fail(why);
        }
        pollfd waiting{.fd = _socket, .events = POLLOUT, .revents = 0};
        if (::poll(&waiting, 1, millisecondsUntil(deadline)) != 1) {
            // Part of the packet may already be out, so the stream cannot carry another request.
            close();
            return _fail("charon does not take the request");
        }
    }
    return true;
}

bool Connection::_readExactly(char* into, std::size_t length, Clock::time_point deadline, bool* timedOut)
{
    std::size_t done = 0;
    while (done < length) {
        // Reading comes before polling, so bytes that have already arrived are taken even after
        // the deadline.
        const ssize_t got = ::recv(_socket, into + done, length - done, 0);
        if (got > 0) {
            done += std::size_t(got);
            continue;
        }
        if (got == 0)
            return _fail("charon closed the connection");
        if (errno != EAGAIN && errno != EINTR)
            return _fail(std::strerror(errno));
        pollfd waiting[2] = {{.fd = _socket, .events = POLLIN, .revents = 0},
                             {.fd = _wake[0], .events = POLLIN, .revents = 0}};
        const int ready = ::poll(waiting, _wake[0] >= 0 ? 2 : 1, millisecondsUntil(deadline));
        // A plain timeout is one in which not a single byte came. After two of the four header
        // bytes the same silence is a failure, because those two are already gone from the stream.
        if (ready == 0 && done == 0 && timedOut) {
            *timedOut = true;
            return _fail("no event in time");
        }
        if (ready == 0)
            return _fail("charon did not answer in time");
        // If only the socket was polled, this revents is still 0 from its initialisation. Draining
        // takes every waiting byte, so several interrupts end one wait.
        if (waiting[1].revents & POLLIN) {
            char drained[16];
            while (::read(_wake[0], drained, sizeof drained) > 0) {
            }
            return _fail("interrupted");
        }
    }
    return true;
}

std::optional<Packet> Connection::_receive(Clock::time_point deadline, bool* timedOut)
{
    if (_socket < 0) {
        _fail("not connected");
        return std::nullopt;
    }
    unsigned char header[4];
    bool waitedOut = false;
    if (!_readExactly(reinterpret_cast<char*>(header), sizeof header, deadline, &waitedOut)) {
        // A wait for an event that simply passes leaves the connection usable.
        if (waitedOut && timedOut) {
            *timedOut = true;
            return std::nullopt;
        }
        close();
        return std::nullopt;
    }
    // Big-endian: the bytes 00 00 01 02 give 258.
    const std::size_t length =
        std::size_t(header[0]) << 24 | std::size_t(header[1]) << 16 | std::size_t(header[2]) << 8 | header[3];
    // A packet has at least its type byte, and the upper bound is checked before the body is
    // allocated.
    if (length == 0 || length > maximumSegment) {
        close();
        _fail("charon sent a segment of " + std::to_string(length) + " bytes");
        return std::nullopt;
    }
    std::string body(length, '\0');
    // No timeout flag here: with the header consumed, silence leaves the stream in the middle of a
    // packet.
    if (!_readExactly(body.data(), length, deadline, nullptr)) {
        close();
        return std::nullopt;
    }
    auto packet = decodePacket(body);
    if (!packet) {
        close();
        _fail("charon sent a packet that is not vici");
    }
    return packet;
}

std::optional<Packet> Connection::_answer(Clock::time_point deadline, const EventSink& events)
{
    while (true) {
        // The deadline is fixed by the caller, so a steady flow of events does not extend the wait
        // for the answer.
        auto packet = _receive(deadline);
        if (!packet)
            return std::nullopt;
        if (packet->type != PacketType::event)
            return packet;
        if (events)
            events(*packet);
    }
}

std::optional<Message> Connection::command(std::string_view name, const Message& arguments,
                                           std::chrono::milliseconds limit, const EventSink& events)
{
    if (!_send({.type = PacketType::request, .name = std::string(name), .message = arguments}))
        return std::nullopt;
    auto answer = _answer(Clock::now() + limit, events);
    if (!answer)
        return std::nullopt;
    // This is a complete answer, so the stream is still in step and the connection stays open.
    if (answer->type == PacketType::unknownCommand) {
        _fail("charon does not know the command " + std::string(name));
        return std::nullopt;
    }
    if (answer->type != PacketType::response) {
        close();
        _fail("charon answered out of turn");
        return std::nullopt;
    }
    return std::move(answer->message);
}

std::optional<std::vector<Message>> Connection::collect(std::string_view name, const Message& arguments,
                                                        std::string_view eventName, std::chrono::milliseconds limit)
{
    // Registration comes first, or the events sent while the command runs would not reach this
    // connection.
    if (!subscribe(eventName, limit))
        return std::nullopt;
    std::vector<Message> streamed;
    const auto answer = command(name, arguments, limit, [&](const Packet& event) {
        if (event.name == eventName)
            streamed.push_back(event.message);
    });
    if (!answer || !unsubscribe(eventName, limit))
        return std::nullopt;
    return streamed;
}

bool Connection::_registration(PacketType type, std::string_view eventName, std::chrono::milliseconds limit)
{
    if (!_send({.type = type, .name = std::string(eventName)}))
        return false;
    // The empty sink drops events that arrive before the confirmation.
    const auto answer = _answer(Clock::now() + limit, {});
    if (!answer)
        return false;
    if (answer->type != PacketType::eventConfirmed)
        return _fail("charon has no event " + std::string(eventName));
    return true;
}

bool Connection::subscribe(std::string_view eventName, std::chrono::milliseconds limit)
{
    return _registration(PacketType::registerEvent, eventName, limit);
}

bool Connection::unsubscribe(std::string_view eventName, std::chrono::milliseconds limit)
{
    return _registration(PacketType::unregisterEvent, eventName, limit);
}

std::optional<Packet> Connection::nextEvent(std::chrono::milliseconds limit, bool* timedOut)
{
    // Packets that are not events are skipped, and the limit starts again after each. The flag is
    // only ever set to true, so the caller has to clear it beforehand.
    while (true) {
        auto packet = _receive(Clock::now() + limit, timedOut);
        if (!packet || packet->type == PacketType::event)
            return packet;
    }
}

} // namespace quindle::vici
