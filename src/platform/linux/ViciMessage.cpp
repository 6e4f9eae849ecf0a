/*
 * Turns a Message tree into vici bytes and back. Encoding walks the entries in order and appends
 * to one string; decoding takes elements from the front of a view through Reader and rebuilds the
 * tree with Message's own setters. Both recurse once per nested section and give up at the first
 * part that does not fit, so callers of the public functions get a whole result or nothing.
 * encodePacket writes the four length bytes, but they must be removed before decodePacket is
 * called.
 */
#include "ViciMessage.h"

namespace quindle::vici {

namespace {

// The byte that opens each element. Section starts, key/values and list starts go on with a name;
// a list item has only a value, and the two end marks stand alone.
enum Element : std::uint8_t {
    sectionStart = 1,
    sectionEnd = 2,
    keyValue = 3,
    listStart = 4,
    listItem = 5,
    listEnd = 6,
};

bool putName(std::string& out, std::string_view name)
{
    // The length goes into one byte: 256 would be written as 0, and a reader would take the name
    // for further elements.
    if (name.size() > 0xFF)
        return false;
    out += char(name.size());
    out += name;
    return true;
}

bool putValue(std::string& out, std::string_view value)
{
    if (value.size() > 0xFFFF)
        return false;
    // High byte first: a value of 258 bytes starts with 01 02. The check above keeps the size
    // within these two bytes.
    out += char(value.size() >> 8);
    out += char(value.size() & 0xFF);
    out += value;
    return true;
}

// On false, `out` still holds what was written so far and must be thrown away, as encode does. The
// value "b" under the key "a" becomes 03 01 61 00 01 62.
bool encodeInto(std::string& out, const Message& message)
{
    for (const Entry& entry : message.entries()) {
        switch (entry.kind) {
        case Entry::Kind::value:
            out += char(keyValue);
            if (!putName(out, entry.name) || !putValue(out, entry.value))
                return false;
            break;
        case Entry::Kind::list:
            out += char(listStart);
            if (!putName(out, entry.name))
                return false;
            for (const std::string& item : entry.items) {
                out += char(listItem);
                if (!putValue(out, item))
                    return false;
            }
            out += char(listEnd);
            break;
        case Entry::Kind::section:
            out += char(sectionStart);
            // front() relies on setSection having put one message in the entry. The nested message
            // carries no length; only the end mark closes it.
            if (!putName(out, entry.name) || !encodeInto(out, entry.section.front()))
                return false;
            out += char(sectionEnd);
            break;
        }
    }
    return true;
}

// Reads the parts of an element from the front of the remaining bytes.
class Reader {
public:
    // Keeps a view, not a copy, so the bytes must outlive the reader. The strings from take() are
    // copies.
    explicit Reader(std::string_view bytes)
        : _rest(bytes)
    {
    }

    bool atEnd() const { return _rest.empty(); }

    std::optional<std::uint8_t> byte()
    {
        if (_rest.empty())
            return std::nullopt;
        const auto value = std::uint8_t(_rest.front());
        _rest.remove_prefix(1);
        return value;
    }

    std::optional<std::string> take(std::size_t length)
    {
        // Checked before anything is taken, because a length field can claim more than is left.
        if (_rest.size() < length)
            return std::nullopt;
        std::string text(_rest.substr(0, length));
        _rest.remove_prefix(length);
        return text;
    }

    std::optional<std::string> name()
    {
        const auto length = byte();
        return length ? take(*length) : std::nullopt;
    }

    std::optional<std::string> value()
    {
        const auto high = byte();
        // The low byte is read only if the high one was there, so a lone length byte gives
        // nothing.
        const auto low = high ? byte() : std::nullopt;
        return low ? take(std::size_t(*high) << 8 | *low) : std::nullopt;
    }

    std::string_view rest() const { return _rest; }

private:
    std::string_view _rest;
};

// Fills `message` up to the end of its section (`nested`) or of the bytes.
bool decodeInto(Reader& reader, Message& message, bool nested)
{
    while (!reader.atEnd()) {
        // The loop condition guarantees a byte, so the optional can be dereferenced unchecked.
        const std::uint8_t element = *reader.byte();
        switch (element) {
        case keyValue: {
            auto name = reader.name();
            auto value = name ? reader.value() : std::nullopt;
            if (!value)
                return false;
            message.set(std::move(*name), std::move(*value));
            break;
        }
        case listStart: {
            auto name = reader.name();
            if (!name)
                return false;
            std::vector<std::string> items;
            while (true) {
                // At the end of the bytes `next` is empty and equals neither mark, so an unclosed
                // list fails at the second test.
                const auto next = reader.byte();
                if (next == listEnd)
                    break;
                if (next != listItem)
                    return false;
                auto item = reader.value();
                if (!item)
                    return false;
                items.push_back(std::move(*item));
            }
            message.setList(std::move(*name), std::move(items));
            break;
        }
        case sectionStart: {
            auto name = reader.name();
            if (!name)
                return false;
            Message section;
            // The nested call also consumes the section's end mark, so this loop goes on with the
            // element after it.
            if (!decodeInto(reader, section, true))
                return false;
            message.setSection(std::move(*name), std::move(section));
            break;
        }
        case sectionEnd:
            // An end mark is right only inside a section; at the top level there is nothing for it
            // to close.
            return nested;
        default:
            // Items and list ends outside a list, and unknown elements.
            return false;
        }
    }
    // Running out of bytes completes the top-level message but leaves a section unclosed.
    return !nested;
}

// Names are looked up per kind, so a value and a list may share one. The pointer leads into the
// vector, and adding another entry to that message can invalidate it.
template <typename Kind> const Entry* find(const std::vector<Entry>& entries, std::string_view key, Kind kind)
{
    for (const Entry& entry : entries)
        if (entry.kind == kind && entry.name == key)
            return &entry;
    return nullptr;
}

} // namespace

Message& Message::set(std::string key, std::string value)
{
    // Appends without looking for the key: after a second set of the same name both entries are
    // encoded, and value() still returns the first.
    _entries.push_back({.name = std::move(key), .kind = Entry::Kind::value, .value = std::move(value)});
    return *this;
}

Message& Message::setList(std::string key, std::vector<std::string> items)
{
    _entries.push_back({.name = std::move(key), .kind = Entry::Kind::list, .items = std::move(items)});
    return *this;
}

Message& Message::setSection(std::string key, Message section)
{
    Entry entry{.name = std::move(key), .kind = Entry::Kind::section};
    entry.section.push_back(std::move(section));
    _entries.push_back(std::move(entry));
    return *this;
}

const std::string* Message::value(std::string_view key) const
{
    const Entry* entry = find(_entries, key, Entry::Kind::value);
    return entry ? &entry->value : nullptr;
}

const std::vector<std::string>* Message::list(std::string_view key) const
{
    const Entry* entry = find(_entries, key, Entry::Kind::list);
    return entry ? &entry->items : nullptr;
}

const Message* Message::section(std::string_view key) const
{
    const Entry* entry = find(_entries, key, Entry::Kind::section);
    return entry ? &entry->section.front() : nullptr;
}

// Comparing `section` calls the Message operator, which comes back here for each nested entry.
// Order counts: the same entries in another order make unequal messages.
bool operator==(const Entry& left, const Entry& right)
{
    return left.name == right.name && left.kind == right.kind && left.value == right.value &&
           left.items == right.items && left.section == right.section;
}

bool operator==(const Message& left, const Message& right)
{
    return left._entries == right._entries;
}

std::optional<std::string> encode(const Message& message)
{
    std::string out;
    if (!encodeInto(out, message))
        return std::nullopt;
    return out;
}

std::optional<Message> decode(std::string_view bytes)
{
    Reader reader(bytes);
    Message message;
    if (!decodeInto(reader, message, false))
        return std::nullopt;
    return message;
}

// Encoder and decoder both ask here, so they agree on whether a name stands between the type and
// the message.
bool isNamed(PacketType type)
{
    return type == PacketType::request || type == PacketType::registerEvent || type == PacketType::unregisterEvent ||
           type == PacketType::event;
}

std::optional<std::string> encodePacket(const Packet& packet)
{
    std::string body(1, char(packet.type));
    if (isNamed(packet.type) && !putName(body, packet.name))
        return std::nullopt;
    const auto message = encode(packet.message);
    if (!message)
        return std::nullopt;
    body += *message;
    // The four length bytes do not count towards the limit, which matches the check in
    // Connection::_receive.
    if (body.size() > maximumSegment)
        return std::nullopt;
    // A request named "version" with an empty message has 1 + 1 + 7 = 9 bytes, so it is framed as
    // 00 00 00 09, then 00 07 and the name.
    std::string framed;
    for (const int shift : {24, 16, 8, 0})
        framed += char((body.size() >> shift) & 0xFF);
    return framed + body;
}

std::optional<Packet> decodePacket(std::string_view bytes)
{
    Reader reader(bytes);
    const auto type = reader.byte();
    // The types run from 0 to 7 without gaps, so this one comparison keeps the cast below within
    // the enum.
    if (!type || *type > std::uint8_t(PacketType::event))
        return std::nullopt;
    Packet packet{.type = PacketType(*type)};
    if (isNamed(packet.type)) {
        auto name = reader.name();
        if (!name)
            return std::nullopt;
        packet.name = std::move(*name);
    }
    // All that is left belongs to the message. No bytes at all decode as an empty message, so a
    // bare type byte is enough for a confirmation.
    auto message = decode(reader.rest());
    if (!message)
        return std::nullopt;
    packet.message = std::move(*message);
    return packet;
}

} // namespace quindle::vici
