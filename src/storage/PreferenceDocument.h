#pragma once

#include "PreferenceKeys.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <variant>

namespace quindle {

// A value of one of the three kinds a preference holds.
using PreferenceValue = std::variant<QString, bool, QStringList>;

// The contents of a preference file: a JSON object from key to value. Keys the client does not know
// and values of other kinds are kept as they are, so that saving a change gives back everything else
// that was there. Saved as indented JSON with the keys sorted.
class PreferenceDocument {
public:
    PreferenceDocument();
    PreferenceDocument(const PreferenceDocument& other);
    PreferenceDocument& operator=(const PreferenceDocument& other);
    PreferenceDocument(PreferenceDocument&&) noexcept;
    PreferenceDocument& operator=(PreferenceDocument&&) noexcept;
    ~PreferenceDocument();

    // Fails with a Failure naming `fileName` when the bytes are not a JSON object.
    static PreferenceDocument parse(const QByteArray& bytes, const QString& fileName);
    QByteArray serialize() const;

    // The value under `key`, or nothing when it is absent or of another kind than the key's.
    std::optional<PreferenceValue> value(const PreferenceKey& key) const;
    // The same for a key whose kind is T: QString, bool or QStringList.
    template <typename T> std::optional<T> read(const PreferenceKey& key) const
    {
        std::optional<PreferenceValue> found = value(key);
        if (!found)
            return std::nullopt;
        Q_ASSERT_X(std::holds_alternative<T>(*found), key.name, "read as another kind than the key's");
        T* given = std::get_if<T>(&*found);
        return given ? std::optional<T>(std::move(*given)) : std::nullopt;
    }
    void set(const PreferenceKey& key, const PreferenceValue& value);
    // Whether there was anything under `key`, of whatever kind, to remove.
    bool remove(const PreferenceKey& key);

    friend bool operator==(const PreferenceDocument& a, const PreferenceDocument& b);

private:
    std::unique_ptr<nlohmann::json> _tree;
};

} // namespace quindle
