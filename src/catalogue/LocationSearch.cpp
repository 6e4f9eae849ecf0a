#include "LocationSearch.h"

#include <algorithm>
#include <array>

namespace quindle {

namespace {

// The searched texts of one location, in the order they are kept.
using Texts = std::array<QStringView, 3>;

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
    // Lower case may be longer than the original (a few letters become two); the buffer then grows.
    _text.reserve(size);
    const auto append = [this](QStringView text) {
        const qsizetype before = _text.size();
        const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            // Most names are ASCII: lowered in place, without a lowered copy of each text.
            _text += text;
            for (auto it = _text.begin() + before; it != _text.end(); ++it)
                if (it->unicode() >= 'A' && it->unicode() <= 'Z')
                    *it = QChar(it->unicode() + ('a' - 'A'));
        } else {
            _text += text.toString().toLower();
        }
        return _text.size() - before;
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i + std::size_t(ahead) < texts.size())
            for (QStringView text : texts[i + std::size_t(ahead)])
                prefetch(text.data());
        Keys keys{.start = _text.size(), .nameLength = 0, .countryCodeLength = 0, .countryLength = 0};
        keys.nameLength = append(texts[i][0]);
        keys.countryCodeLength = append(texts[i][1]);
        keys.countryLength = append(texts[i][2]);
        _keys.push_back(keys);
    }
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
