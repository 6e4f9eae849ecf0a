#pragma once

// One connection to charon's vici socket, used from one thread at a time and blocking, with a time
// limit on every wait. Only one command may be under way on a connection; events for which it has
// registered may arrive at any time, also in the middle of a command.

#include "ViciMessage.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quindle::vici {

using EventSink = std::function<void(const Packet& event)>;

class Connection {
public:
    explicit Connection(std::string socketPath);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open(std::chrono::milliseconds limit);
    bool isOpen() const { return _socket >= 0; }
    void close();
    // From another thread: ends a wait under way, which then fails.
    void interrupt();

    // The command's response; nothing when the daemon does not know the command, the connection
    // fails or the limit passes (the connection is closed then: a late answer would be taken for
    // the next command's). Events that arrive meanwhile go to `events`.
    std::optional<Message> command(std::string_view name, const Message& arguments, std::chrono::milliseconds limit,
                                   const EventSink& events = {});
    // Streamed commands (list-sas): the events of `eventName` that the command sends before its
    // response, which is then dropped.
    std::optional<std::vector<Message>> collect(std::string_view name, const Message& arguments,
                                                std::string_view eventName, std::chrono::milliseconds limit);
    bool subscribe(std::string_view eventName, std::chrono::milliseconds limit);
    bool unsubscribe(std::string_view eventName, std::chrono::milliseconds limit);
    // The next event; nothing on failure or when the limit passes (the connection stays open then).
    std::optional<Packet> nextEvent(std::chrono::milliseconds limit, bool* timedOut = nullptr);

    // Why the last call failed, for the log.
    const std::string& error() const { return _error; }

private:
    bool _send(const Packet& packet);
    std::optional<Packet> _receive(std::chrono::steady_clock::time_point deadline, bool* timedOut = nullptr);
    bool _readExactly(char* into, std::size_t length, std::chrono::steady_clock::time_point deadline, bool* timedOut);
    std::optional<Packet> _answer(std::chrono::steady_clock::time_point deadline, const EventSink& events);
    bool _registration(PacketType type, std::string_view eventName, std::chrono::milliseconds limit);
    bool _fail(std::string why);

    std::string _path;
    int _socket = -1;
    int _wake[2] = {-1, -1};
    std::string _error;
};

} // namespace quindle::vici
