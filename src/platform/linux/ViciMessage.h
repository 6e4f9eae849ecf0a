#pragma once

// strongSwan's control protocol (vici): a message is a tree of sections, key/values and lists of
// values, and a packet wraps a message with its type and, for some types, a name. Plain C++ so the
// encoding is checked by table on any system.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quindle::vici {

class Message;

struct Entry {
    enum class Kind : std::uint8_t { value, list, section };
    std::string name;
    Kind kind = Kind::value;
    std::string value;
    std::vector<std::string> items;
    // One element when kind is section.
    std::vector<Message> section;
};

class Message {
public:
    Message& set(std::string key, std::string value);
    Message& setList(std::string key, std::vector<std::string> items);
    Message& setSection(std::string key, Message section);

    // The first entry of that name and kind, or null.
    const std::string* value(std::string_view key) const;
    const std::vector<std::string>* list(std::string_view key) const;
    const Message* section(std::string_view key) const;

    const std::vector<Entry>& entries() const { return _entries; }
    bool empty() const { return _entries.empty(); }

    friend bool operator==(const Message&, const Message&);

private:
    std::vector<Entry> _entries;
};

bool operator==(const Entry&, const Entry&);

// The message's bytes; nothing when a name is longer than 255 bytes or a value longer than 65535.
std::optional<std::string> encode(const Message& message);
// Nothing for bytes that are not one well-formed message (unbalanced sections, a list left open,
// an element where it may not stand, a length past the end).
std::optional<Message> decode(std::string_view bytes);

enum class PacketType : std::uint8_t {
    request = 0,
    response = 1,
    unknownCommand = 2,
    registerEvent = 3,
    unregisterEvent = 4,
    eventConfirmed = 5,
    unknownEvent = 6,
    event = 7,
};

struct Packet {
    PacketType type = PacketType::request;
    // Requests, (un)registrations and events carry a name; the other types none.
    std::string name;
    Message message;
};

bool isNamed(PacketType type);

// The packet as it goes on the socket: the 32-bit big-endian length of the rest, then the rest.
std::optional<std::string> encodePacket(const Packet& packet);
// One packet from the bytes after its length field.
std::optional<Packet> decodePacket(std::string_view bytes);

// The transport refuses longer segments.
inline constexpr std::size_t maximumSegment = 512 * 1024;

} // namespace quindle::vici
