#pragma once

#include "core/ByteSpool.h"

#include <QHash>
#include <QString>

#include <vector>

namespace quindle {

// OpenVPN configurations by domain, kept in the order they arrived. The configuration lists come in
// the order of the general list, so a list build that asks for each location's configuration in turn
// finds it right after the one it found before: it reads the table front to back instead of one
// random place of a hash table per location, which at tens of thousands no longer fits the caches.
// Any other order is still found, through the hash.
class ConfigTable {
public:
    void reserve(qsizetype size);
    // A later configuration for a domain replaces the earlier one, in the earlier one's place.
    void insert(const QString& domain, SpooledBytes config);
    // The configuration for `domain`; empty when there is none.
    SpooledBytes value(const QString& domain) const;
    qsizetype size() const { return qsizetype(_entries.size()); }
    bool isEmpty() const { return _entries.empty(); }

    // The configuration for `domain`, or null. `next` is where a walk over the table expects the next
    // lookup to land (0 to start); it is moved on past what was found.
    const SpooledBytes* find(const QString& domain, qsizetype& next) const;

private:
    struct Entry {
        QString domain;
        SpooledBytes config;
    };
    std::vector<Entry> _entries;
    QHash<QString, qsizetype> _positions;
};

} // namespace quindle
