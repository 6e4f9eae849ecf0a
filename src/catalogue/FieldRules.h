#pragma once

#include "core/Json.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

// Reading rules shared by the record conversions and the per-transport builder. The backend is
// outside our control, so each rule says exactly which JSON kinds it accepts.
namespace quindle::fields {

// A member that must be text or null: the member when it is text, null when it is null or
// missing; any other kind fails with a FormatFailure naming the key.
const json::Value* textMember(const json::Value& object, std::string_view key);

// The text of a member that must be text or null: nothing for null or a missing member; any other
// kind fails with a FormatFailure naming the key.
std::optional<QString> nullableText(const json::Value& object, std::string_view key);
// The same rule, the text kept as the UTF-8 it arrived in: half the size of a QString for the
// mostly-ASCII texts that are only handed on (a configuration file).
std::optional<QByteArray> nullableUtf8(const json::Value& object, std::string_view key);

// A decimal integer held in a JSON text ("1194", "+7", " -3 "); nothing for any other kind, for
// text that is not a whole decimal number, and for values outside the int range.
std::optional<int> integerFromText(const json::Value* value);

// A real held in a JSON number or in a JSON text; nothing for any other kind, for text that is not
// a number, and for infinities and NaN, which no coordinate can be.
std::optional<double> realFromNumberOrText(const json::Value* value);

} // namespace quindle::fields
