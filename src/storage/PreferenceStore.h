#pragma once

#include "PreferenceDocument.h"

namespace quindle {

// The process's one copy of the preferences: a document loaded from disk on first use and written
// through, atomically, on every change. A file that cannot be read or parsed is never overwritten;
// each operation fails until it can be loaded.
class PreferenceStore {
public:
    static PreferenceStore& instance();

    // The stored value, or nothing when absent or of another kind than the key's; T is QString, bool
    // or QStringList as the key's kind says.
    template <typename T> std::optional<T> read(const PreferenceKey& key) { return values().read<T>(key); }
    // Everything stored, loaded first if need be.
    const PreferenceDocument& values();
    void write(const PreferenceKey& key, const PreferenceValue& value);
    void remove(const PreferenceKey& key);

    QString filePath() const;
    // Drops what was loaded, as a new process would start; the next operation reads the file again.
    void unload();

private:
    PreferenceStore() = default;
    void ensureLoaded();
    // Writes `values` as the whole file and, once they are on disk, takes them as the loaded ones.
    void save(PreferenceDocument values);

    PreferenceDocument _values;
    bool _loaded = false;
};

} // namespace quindle
