// The preference file's load over any bytes on disk: a damaged file is refused with a Failure, never
// more; every key reads as its own kind or as absent; and what is saved loads back the same, so a file
// the client wrote can never become one it refuses.
// And across builds: earlier ones kept this file with Qt's JSON reader and writer, so whatever file
// they would have saved from the same bytes loads here, every key reads as they read it, and what is
// saved from it reads in an earlier build as the file it came from. The one difference allowed is a
// surrogate without its pair, which UTF-8 cannot hold: it reads as U+FFFD.

#include "FuzzTarget.h"
#include "PreferenceReading.h"
#include "core/Failure.h"
#include "core/Json.h"
#include "storage/PreferenceDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>
#include <QVariant>

using namespace quindle;

namespace {

const QString fileName = QStringLiteral("preferences.json");

std::optional<PreferenceDocument> loaded(const QByteArray& bytes)
{
    try {
        return PreferenceDocument::parse(bytes, fileName);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

QString withoutUnpairedSurrogates(const QString& text)
{
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    return QString::fromUtf8(utf8.encode(text));
}

QJsonValue withoutUnpairedSurrogates(const QJsonValue& value)
{
    if (value.isString())
        return withoutUnpairedSurrogates(value.toString());
    if (value.isArray()) {
        QJsonArray items;
        for (const QJsonValue& item : value.toArray())
            items.append(withoutUnpairedSurrogates(item));
        return items;
    }
    if (value.isObject()) {
        QJsonObject members;
        const QJsonObject object = value.toObject();
        for (auto member = object.begin(); member != object.end(); ++member)
            members.insert(withoutUnpairedSurrogates(member.key()), withoutUnpairedSurrogates(member.value()));
        return members;
    }
    return value;
}

std::size_t depthOf(const QJsonValue& value)
{
    std::size_t deepest = 0;
    if (value.isArray())
        for (const QJsonValue& item : value.toArray())
            deepest = std::max(deepest, depthOf(item));
    if (value.isObject())
        for (const QJsonValue& member : value.toObject())
            deepest = std::max(deepest, depthOf(member));
    return value.isArray() || value.isObject() ? deepest + 1 : 0;
}

bool ofItsKind(const std::optional<PreferenceValue>& value, PreferenceKey::Kind kind)
{
    if (!value)
        return true;
    switch (kind) {
    case PreferenceKey::Kind::Text:
        return std::holds_alternative<QString>(*value);
    case PreferenceKey::Kind::Boolean:
        return std::holds_alternative<bool>(*value);
    case PreferenceKey::Kind::TextList:
        return std::holds_alternative<QStringList>(*value);
    }
    return false;
}

// What an earlier build read under `key`: a value of the key's kind, or nothing.
QVariant earlierReading(const QJsonObject& document, const PreferenceKey& key)
{
    const QJsonValue value = document.value(QLatin1String(key.name));
    switch (key.kind) {
    case PreferenceKey::Kind::Text:
        return value.isString() ? QVariant(value.toString()) : QVariant();
    case PreferenceKey::Kind::Boolean:
        return value.isBool() ? QVariant(value.toBool()) : QVariant();
    case PreferenceKey::Kind::TextList: {
        QStringList items;
        for (const QJsonValue& item : value.toArray()) {
            if (!item.isString())
                return QVariant();
            items.append(item.toString());
        }
        return value.isArray() ? QVariant(items) : QVariant();
    }
    }
    return QVariant();
}

void checkAgainstAnEarlierBuild(const QByteArray& bytes)
{
    const QJsonDocument earlier = QJsonDocument::fromJson(bytes);
    if (!earlier.isObject() || depthOf(earlier.object()) > json::maxDepth)
        return;
    const QByteArray earlierFile = earlier.toJson(QJsonDocument::Indented);
    const std::optional<PreferenceDocument> document = loaded(earlierFile);
    FUZZ_CHECK(document && "a file an earlier build saved loads");
    const QJsonObject expected = withoutUnpairedSurrogates(QJsonValue(earlier.object())).toObject();
    for (const PreferenceKey& key : prefs::all)
        FUZZ_CHECK(test::asVariant(document->value(key)) == earlierReading(expected, key));
    QJsonParseError error{};
    const QJsonDocument readBack = QJsonDocument::fromJson(document->serialize(), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && "an earlier build reads what is saved");
    FUZZ_CHECK(readBack.object() == expected);
}

} // namespace

QUINDLE_FUZZ_TARGET(preferences)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkAgainstAnEarlierBuild(bytes);
    std::optional<PreferenceDocument> document = loaded(bytes);
    if (!document)
        return 0;
    for (const PreferenceKey& key : prefs::all)
        FUZZ_CHECK(ofItsKind(document->value(key), key.kind));
    // A write changes one key and saves the whole document.
    document->set(prefs::lastSelectedServer, QStringLiteral("de1.example.net"));
    const std::optional<PreferenceDocument> reloaded = loaded(document->serialize());
    FUZZ_CHECK(reloaded && "a saved document loads again");
    FUZZ_CHECK(*reloaded == *document);
    return 0;
}
