#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

namespace quindle::json {

using Value = nlohmann::ordered_json;
// A tree that keeps its object keys sorted rather than in the order they came.
using SortedValue = nlohmann::json;

// Every document read is bounded in shape before it is built, so that the memory its tree takes stays
// a small multiple of its size: at most `maxDepth` lists and objects inside each other, and a tree of
// at most `treeBudget(size)` bytes as `treeCost` works it out. The answers read have a few levels,
// and the general server list, the densest of them, takes six to seven times its text in that reckoning.
inline constexpr std::size_t maxDepth = 64;
inline constexpr std::size_t treeBytesPerByte = 12;
inline constexpr std::size_t smallDocumentBudget = 1024 * 1024;
std::size_t treeBudget(qsizetype bytes);

// What the tree of a document would take, worked out without building it; fails with a
// FormatFailure when it is not valid JSON or exceeds the bounds above.
std::size_t treeCost(const QByteArray& bytes);

// Parses a whole document; anything but valid JSON within the bounds above fails with a
// FormatFailure.
Value parse(const QByteArray& bytes);
SortedValue parseSorted(const QByteArray& bytes);
// Compact text of a document, in key order, as UTF-8.
QByteArray dump(const Value& value);

// Accessors for one member of an object. A `value` that is not an object counts as having no
// members; the ones that "must" be something fail with a FormatFailure naming the key otherwise.
const Value* member(const Value& value, std::string_view key);
QString requireText(const Value& value, std::string_view key);
// The text, or nothing when the member is missing, null or not a text.
std::optional<QString> textOrNull(const Value& value, std::string_view key);
// Text member, or `fallback` when it is missing, null or not a text.
QString textOr(const Value& value, std::string_view key, const QString& fallback);
// An integral JSON number (1194, not 1194.5 and not "1194"), or nothing.
std::optional<qint64> integral(const Value& value, std::string_view key);
// A JSON number of either kind as a real, or nothing.
std::optional<double> number(const Value& value, std::string_view key);
// True only for the JSON literal true.
bool isTrue(const Value& value, std::string_view key);

QString toQString(const Value& text);
Value fromQString(const QString& text);

} // namespace quindle::json
