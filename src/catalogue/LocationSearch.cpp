#include "LocationSearch.h"

#include <algorithm>

namespace quindle {

LocationSearch::LocationSearch(QList<VpnServerPtr> servers)
    : _servers(std::move(servers))
{
    _keys.reserve(std::size_t(_servers.size()));
    qsizetype size = 0;
    for (const VpnServerPtr& server : _servers)
        size += server->name.size() + server->countryCode.size() + server->country.size();
    // Lower case may be longer than the original (a few letters become two); the buffer then grows.
    _text.reserve(size);
    const auto append = [this](const QString& text) {
        const qsizetype before = _text.size();
        const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii) {
            // Most names are ASCII: lowered in place, without a lowered copy of each text.
            _text += text;
            for (auto it = _text.begin() + before; it != _text.end(); ++it)
                if (it->unicode() >= 'A' && it->unicode() <= 'Z')
                    *it = QChar(it->unicode() + ('a' - 'A'));
        } else {
            _text += text.toLower();
        }
        return _text.size() - before;
    };
    for (const VpnServerPtr& server : _servers) {
        Keys keys{.start = _text.size(), .nameLength = 0, .countryCodeLength = 0, .countryLength = 0};
        keys.nameLength = append(server->name);
        keys.countryCodeLength = append(server->countryCode);
        keys.countryLength = append(server->country);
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
