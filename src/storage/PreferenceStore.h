#pragma once

#include "PreferenceKeys.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace quindle {

// The process's one copy of the preferences: a JSON object loaded from disk on first use and written
// through, atomically, on every change. A file that cannot be read or parsed is never overwritten;
// each operation fails until it can be loaded.
class PreferenceStore {
public:
    static PreferenceStore& instance();

    // The stored value, or an undefined value when absent or of another kind than the key's.
    QJsonValue read(const PreferenceKey& key);
    void write(const PreferenceKey& key, const QJsonValue& value);
    void remove(const PreferenceKey& key);

    QString filePath() const;

    // The document a preference file holds. Fails with a Failure naming `fileName` when the bytes are
    // not a JSON object.
    static QJsonObject parseDocument(const QByteArray& bytes, const QString& fileName);
    // A key's value in a document, or an undefined value when absent or of another kind than the key's.
    static QJsonValue valueIn(const QJsonObject& document, const PreferenceKey& key);
    // The bytes a document is saved as.
    static QByteArray serialize(const QJsonObject& document);
    // Drops what was loaded, as a new process would start; the next operation reads the file again.
    void unload();

private:
    PreferenceStore() = default;
    void ensureLoaded();
    // Writes `values` as the whole file and, once they are on disk, takes them as the loaded ones.
    void save(const QJsonObject& values);

    QJsonObject _values;
    bool _loaded = false;
};

} // namespace quindle
