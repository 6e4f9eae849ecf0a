/*
 * Puts Qt types and the project's own failures around nlohmann's ordered JSON. The accessors look
 * a key up through member() and check the type before converting, so a missing or mistyped member
 * ends in nothing, a fallback or a FormatFailure, depending on the accessor.
 */
#include "Json.h"

#include "Failure.h"

#include <nlohmann/json.hpp>

namespace quindle::json {

Value parse(const QByteArray& bytes)
{
    // With exceptions turned off, a syntax error gives a discarded value. A document that is just
    // null is valid and passes.
    Value parsed = Value::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded())
        throw FormatFailure(QStringLiteral("The data is not valid JSON"));
    return parsed;
}

QByteArray dump(const Value& value)
{
    // Invalid UTF-8 in a text is replaced rather than thrown on: the text came from us.
    const std::string text = value.dump(-1, ' ', false, Value::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The pointer leads into `value` and holds only while that is alive and unchanged. A member set to
// null is found, so it does not give nullptr.
const Value* member(const Value& value, std::string_view key)
{
    if (!value.is_object())
        return nullptr;
    auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

// The value has to be a text, or get_ref() throws the library's own type error; the accessors
// check is_string() first.
QString toQString(const Value& text)
{
    const auto& raw = text.get_ref<const std::string&>();
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

Value fromQString(const QString& text) { return Value(text.toStdString()); }

QString requireText(const Value& value, std::string_view key)
{
    const Value* found = member(value, key);
    if (!found || !found->is_string())
        throw FormatFailure(QStringLiteral("Expected a text for \"%1\"").arg(QLatin1String(key.data(), key.size())));
    return toQString(*found);
}

std::optional<QString> textOrNull(const Value& value, std::string_view key)
{
    const Value* found = member(value, key);
    if (!found || !found->is_string())
        return std::nullopt;
    return toQString(*found);
}

QString textOr(const Value& value, std::string_view key, const QString& fallback)
{
    return textOrNull(value, key).value_or(fallback);
}

std::optional<qint64> integral(const Value& value, std::string_view key)
{
    const Value* found = member(value, key);
    if (!found)
        return std::nullopt;
    // Checked before the conversion, which would not keep the value: 9223372036854775808 is one
    // above the largest qint64 and gives nothing.
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return std::nullopt;
    if (found->is_number_integer())
        return found->get<qint64>();
    return std::nullopt;
}

std::optional<double> number(const Value& value, std::string_view key)
{
    const Value* found = member(value, key);
    if (!found || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

bool isTrue(const Value& value, std::string_view key)
{
    const Value* found = member(value, key);
    return found && found->is_boolean() && found->get<bool>();
}

} // namespace quindle::json
