#include "FieldRules.h"

#include "core/Failure.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace quindle::fields {

namespace {

// The result is a view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    // For " -3 " the first non-blank is at 1 and the last at 2, so the length is 2 - 1 + 1 = 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// from_chars takes no leading plus; a lone sign or a doubled sign stays invalid.
std::string_view withoutPlus(std::string_view text)
{
    // Without the look at the second character, "+-3" would pass as -3.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        return text.substr(1);
    return text;
}

template <typename Number> std::optional<Number> parseWhole(std::string_view text)
{
    text = withoutPlus(trimmed(text));
    Number parsed{};
    const char* end = text.data() + text.size();
    // from_chars stops at the first character it cannot use: "12ab" yields 12 with stop at the
    // "a", and the comparison with end rejects it.
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return parsed;
}

} // namespace

const json::Value* textMember(const json::Value& object, std::string_view key)
{
    const json::Value* found = json::member(object, key);
    if (!found || found->is_null())
        return nullptr;
    if (!found->is_string())
        throw FormatFailure(
            QStringLiteral("Expected a text or null for \"%1\"").arg(QLatin1String(key.data(), qsizetype(key.size()))));
    return found;
}

std::optional<QString> nullableText(const json::Value& object, std::string_view key)
{
    const json::Value* text = textMember(object, key);
    return text ? std::optional(json::toQString(*text)) : std::nullopt;
}

std::optional<QByteArray> nullableUtf8(const json::Value& object, std::string_view key)
{
    const json::Value* text = textMember(object, key);
    if (!text)
        return std::nullopt;
    const std::string& bytes = text->get_ref<const std::string&>();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

std::optional<int> integerFromText(const json::Value* value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const auto parsed = parseWhole<qint64>(value->get_ref<const std::string&>());
    // 3000000000 fits the 64-bit parse and is turned down here, so the cast below cannot change
    // the value.
    if (!parsed || *parsed < std::numeric_limits<int>::min() || *parsed > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*parsed);
}

std::optional<double> realFromNumberOrText(const json::Value* value)
{
    std::optional<double> real;
    if (value && value->is_number())
        real = value->get<double>();
    else if (value && value->is_string())
        real = parseWhole<double>(value->get_ref<const std::string&>());
    // from_chars reads "inf" and "nan" as doubles, so a text can get this far without being
    // finite.
    if (real && !std::isfinite(*real))
        return std::nullopt;
    return real;
}

} // namespace quindle::fields
