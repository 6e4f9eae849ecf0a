#include "ConfigTable.h"

namespace quindle {

void ConfigTable::reserve(qsizetype size)
{
    _entries.reserve(std::size_t(size));
    _positions.reserve(size);
}

void ConfigTable::insert(const QString& domain, SpooledBytes config)
{
    const auto known = _positions.constFind(domain);
    if (known != _positions.cend()) {
        _entries[std::size_t(*known)].config = std::move(config);
        return;
    }
    _positions.insert(domain, size());
    _entries.push_back({domain, std::move(config)});
}

SpooledBytes ConfigTable::value(const QString& domain) const
{
    qsizetype next = 0;
    const SpooledBytes* found = find(domain, next);
    return found ? *found : SpooledBytes();
}

const SpooledBytes* ConfigTable::find(const QString& domain, qsizetype& next) const
{
    qsizetype position = next;
    if (position < 0 || position >= size() || _entries[std::size_t(position)].domain != domain) {
        const auto found = _positions.constFind(domain);
        if (found == _positions.cend())
            return nullptr;
        position = *found;
    }
    next = position + 1;
    return &_entries[std::size_t(position)].config;
}

} // namespace quindle
