#include "PreferenceStore.h"

#include "core/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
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
    _values = parseDocument(file.readAll(), file.fileName());
    _loaded = true;
}

QJsonObject PreferenceStore::parseDocument(const QByteArray& bytes, const QString& fileName)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Failure(QStringLiteral("The settings file %1 is damaged: %2")
                          .arg(fileName, document.isObject() ? error.errorString() : QStringLiteral("not an object")));
    return document.object();
}

QByteArray PreferenceStore::serialize(const QJsonObject& document)
{
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

namespace {
bool matchesKind(const QJsonValue& value, PreferenceKey::Kind kind)
{
    switch (kind) {
    case PreferenceKey::Kind::Text:
        return value.isString();
    case PreferenceKey::Kind::Boolean:
        return value.isBool();
    case PreferenceKey::Kind::TextList: {
        if (!value.isArray())
            return false;
        const QJsonArray items = value.toArray();
        return std::all_of(items.begin(), items.end(), [](const QJsonValue& item) { return item.isString(); });
    }
    }
    return false;
}
} // namespace

QJsonValue PreferenceStore::valueIn(const QJsonObject& document, const PreferenceKey& key)
{
    const QJsonValue value = document.value(QLatin1String(key.name));
    return matchesKind(value, key.kind) ? value : QJsonValue(QJsonValue::Undefined);
}

QJsonValue PreferenceStore::read(const PreferenceKey& key)
{
    ensureLoaded();
    return valueIn(_values, key);
}

void PreferenceStore::write(const PreferenceKey& key, const QJsonValue& value)
{
    ensureLoaded();
    QJsonObject changed = _values;
    changed.insert(QLatin1String(key.name), value);
    save(changed);
}

void PreferenceStore::remove(const PreferenceKey& key)
{
    ensureLoaded();
    if (!_values.contains(QLatin1String(key.name)))
        return;
    QJsonObject changed = _values;
    changed.remove(QLatin1String(key.name));
    save(changed);
}

void PreferenceStore::save(const QJsonObject& values)
{
    const QString path = filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes a temporary file and renames it over the old one: a crash mid-write leaves
    // the previous file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(serialize(values)) < 0 || !file.commit())
        throw Failure(QStringLiteral("Could not save the settings file %1: %2").arg(path, file.errorString()));
    // Only what is on disk is kept: a change that could not be saved is not read back either.
    _values = values;
}

} // namespace quindle
