#include "LocationSearch.h"

namespace quindle {

namespace {

// Asks for the memory at `address` ahead of its use. Every record and every text is an allocation of
// its own somewhere on the heap; once a list no longer fits the caches (tens of thousands of
// locations), reading them one after the other is bound by waiting for memory, one wait per text.
// Asked for ahead, the waits overlap instead of adding up.
inline void prefetch(const void* address)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    Q_UNUSED(address);
#endif
}

} // namespace

LocationSearch::LocationSearch(QList<VpnServerPtr> servers)
    : _servers(std::move(servers))
{
    // How far ahead memory is asked for: far enough for the waits to overlap, near enough that what
    // comes in is still in the first-level cache when it is used.
    constexpr qsizetype ahead = 32;
    // The first pass reads only the records, to learn where their texts lie and how long they are
    // together; the second reads the texts. Each pass asks for what it will read `ahead` locations on.
    // Read through a const view: the list is shared with its owner, and writing access would copy it,
    // touching every record's reference count on the way.
    const QList<VpnServerPtr>& list = _servers;
    std::vector<Texts> texts;
    texts.reserve(std::size_t(list.size()));
    qsizetype size = 0;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i + ahead < list.size()) {
            // The three texts' heads lie in two cache lines of the record.
            prefetch(&list[i + ahead]->name);
            prefetch(&list[i + ahead]->country);
        }
        const VpnServer& server = *list[i];
        texts.push_back({server.name, server.countryCode, server.country});
        size += server.name.size() + server.countryCode.size() + server.country.size();
    }
    _keys.reserve(texts.size());
    // Lower case may be longer than the original; the buffer then grows.
    _text.reserve(size);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i + std::size_t(ahead) < texts.size())
            for (QStringView text : texts[i + std::size_t(ahead)])
                prefetch(text.data());
        _appendKeys(texts[i]);
    }
}

void LocationSearch::reserve(qsizetype count)
{
    _servers.reserve(count);
    _keys.reserve(std::size_t(count));
    // About what a location's three texts take; the buffer grows past it if they are longer.
    constexpr qsizetype typicalLength = 32;
    _text.reserve(count * typicalLength);
}

void LocationSearch::append(VpnServerPtr server)
{
    _appendKeys({server->name, server->countryCode, server->country});
    _servers.append(std::move(server));
}

void LocationSearch::_appendKeys(const Texts& texts)
{
    const qsizetype start = _text.size();
    _text.resize(start + texts[0].size() + texts[1].size() + texts[2].size());
    // Most names are ASCII: lowered as they are copied, in one pass without a branch per letter,
    // while noting whether any letter is not ASCII.
    char16_t* out = reinterpret_cast<char16_t*>(_text.data()) + start;
    char16_t seen = 0;
    for (QStringView text : texts) {
        const char16_t* in = text.utf16();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = in[i];
            seen |= unit;
            out[i] = char16_t(unit + (char16_t(unit - u'A') < 26 ? u'a' - u'A' : 0));
        }
        out += text.size();
    }
    Keys keys{.start = start,
              .nameLength = int(texts[0].size()),
              .countryCodeLength = int(texts[1].size()),
              .countryLength = int(texts[2].size())};
    if (seen >= 0x80) {
        // Lower case may be longer than the original (a few letters become two).
        _text.truncate(start);
        const auto lowered = [this](QStringView text) {
            const qsizetype before = _text.size();
            _text += text.toString().toLower();
            return int(_text.size() - before);
        };
        keys.nameLength = lowered(texts[0]);
        keys.countryCodeLength = lowered(texts[1]);
        keys.countryLength = lowered(texts[2]);
    }
    _keys.push_back(keys);
}

LocationSearch LocationSearch::reordered(QList<VpnServerPtr> reordered, const std::vector<qsizetype>& order) const
{
    Q_ASSERT(qsizetype(order.size()) == reordered.size());
    LocationSearch result;
    result._servers = std::move(reordered);
    result._text = _text;
    result._keys.reserve(order.size());
    for (const qsizetype from : order)
        result._keys.push_back(_keys[std::size_t(from)]);
    return result;
}

bool LocationSearch::matches(qsizetype index, const QString& lowerQuery) const
{
    if (lowerQuery.isEmpty())
        return true;
    const Keys& keys = _keys[std::size_t(index)];
    const QStringView text(_text);
    const qsizetype codeStart = keys.start + keys.nameLength;
    const qsizetype countryStart = codeStart + keys.countryCodeLength;
    // Each text on its own: a match never runs from one into the next.
    return text.sliced(keys.start, keys.nameLength).contains(lowerQuery) ||
           text.sliced(codeStart, keys.countryCodeLength).contains(lowerQuery) ||
           text.sliced(countryStart, keys.countryLength).contains(lowerQuery);
}

QList<VpnServerPtr> LocationSearch::filter(const QString& lowerQuery) const
{
    QList<VpnServerPtr> shown;
    for (qsizetype i = 0; i < _servers.size(); ++i)
        if (matches(i, lowerQuery))
            shown.append(_servers[i]);
    return shown;
}

} // namespace quindle
