#include "PreferenceStore.h"

#include "core/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace quindle {

PreferenceStore& PreferenceStore::instance()
{
    static PreferenceStore store;
    return store;
}

QString PreferenceStore::filePath() const
{
    // Qt derives this folder from the organisation and application names, so they must be set
    // before the first read.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("preferences.json"));
}

void PreferenceStore::unload()
{
    _values = {};
    _loaded = false;
}

void PreferenceStore::ensureLoaded()
{
    if (_loaded)
        return;
    QFile file(filePath());
    if (!file.exists()) {
        _values = {};
        _loaded = true;
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(
            QStringLiteral("Could not read the settings file %1: %2").arg(file.fileName(), file.errorString()));
    _values = PreferenceDocument::parse(file.readAll(), file.fileName());
    _loaded = true;
}

const PreferenceDocument& PreferenceStore::values()
{
    ensureLoaded();
    return _values;
}

void PreferenceStore::write(const PreferenceKey& key, const PreferenceValue& value)
{
    ensureLoaded();
    PreferenceDocument changed = _values;
    changed.set(key, value);
    save(std::move(changed));
}

void PreferenceStore::remove(const PreferenceKey& key)
{
    ensureLoaded();
    PreferenceDocument changed = _values;
    if (changed.remove(key))
        save(std::move(changed));
}

void PreferenceStore::save(PreferenceDocument values)
{
    const QString path = filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes a temporary file and renames it over the old one: a crash mid-write leaves
    // the previous file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(values.serialize()) < 0 || !file.commit())
        throw Failure(QStringLiteral("Could not save the settings file %1: %2").arg(path, file.errorString()));
    // Only what is on disk is kept: a change that could not be saved is not read back either.
    _values = std::move(values);
}

} // namespace quindle
