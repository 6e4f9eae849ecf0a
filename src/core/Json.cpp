#include "Json.h"

#include "Failure.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quindle::json {

namespace {

// What a text of `size` characters takes beyond its string object: short ones live inside it.
std::size_t heapText(std::size_t size)
{
    static const std::size_t inside = std::string().capacity();
    return size > inside ? size + 1 : 0;
}

// Walks a document without building it and adds up what its tree would take, stopping as soon as
// that passes the budget or the nesting passes the depth. A value takes tens of bytes however short
// its text ("[]," is three), so the size of the text alone does not bound the memory its tree takes.
// Lists and objects hold their entries in vectors that grow by doubling: an entry is counted twice.
class ShapeCheck {
public:
    explicit ShapeCheck(std::size_t budget)
        : _budget(budget)
    {
    }

    bool null() { return value(0); }
    bool boolean(bool) { return value(0); }
    bool number_integer(Value::number_integer_t) { return value(0); }
    bool number_unsigned(Value::number_unsigned_t) { return value(0); }
    bool number_float(Value::number_float_t, const Value::string_t&) { return value(0); }
    bool string(Value::string_t& text) { return value(sizeof(Value::string_t) + heapText(text.size())); }
    bool binary(Value::binary_t& bytes) { return value(sizeof(Value::binary_t) + bytes.size()); }
    // A member's entry holds its key and its value.
    bool key(Value::string_t& text) { return spend(2 * sizeof(Value::object_t::value_type) + heapText(text.size())); }
    bool start_object(std::size_t) { return open(true, sizeof(Value::object_t)); }
    bool start_array(std::size_t) { return open(false, sizeof(Value::array_t)); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        _problem = QStringLiteral("The data is not valid JSON");
        return false;
    }

    const QString& problem() const { return _problem; }
    std::size_t cost() const { return _cost; }

private:
    // A value in a list, or the whole document, takes an entry of its own; a member's value is in the
    // entry its key paid for.
    bool value(std::size_t content)
    {
        const bool member = !_inObject.empty() && _inObject.back();
        return spend((member ? 0 : 2 * sizeof(Value)) + content);
    }
    bool open(bool object, std::size_t container)
    {
        if (_inObject.size() >= maxDepth) {
            _problem = QStringLiteral("The data is nested too deeply");
            return false;
        }
        const bool fits = value(container);
        _inObject.push_back(object);
        return fits;
    }
    bool close()
    {
        _inObject.pop_back();
        return true;
    }
    bool spend(std::size_t bytes)
    {
        _cost += bytes;
        if (_cost <= _budget)
            return true;
        _problem = QStringLiteral("The data would take too much memory for its size");
        return false;
    }

    std::size_t _budget;
    std::size_t _cost = 0;
    std::vector<bool> _inObject;
    QString _problem;
};

} // namespace

std::size_t treeBudget(qsizetype bytes)
{
    return smallDocumentBudget + std::size_t(bytes) * treeBytesPerByte;
}

std::size_t treeCost(const QByteArray& bytes)
{
    ShapeCheck check(treeBudget(bytes.size()));
    const bool whole = Value::sax_parse(bytes.constData(), bytes.constData() + bytes.size(), &check);
    if (!whole)
        throw FormatFailure(check.problem().isEmpty() ? QStringLiteral("The data is not valid JSON") : check.problem());
    return check.cost();
}

namespace {
template <typename Tree> Tree parseInto(const QByteArray& bytes)
{
    treeCost(bytes);
    Tree parsed = Tree::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded())
        throw FormatFailure(QStringLiteral("The data is not valid JSON"));
    return parsed;
}
} // namespace

Value parse(const QByteArray& bytes)
{
    return parseInto<Value>(bytes);
}

SortedValue parseSorted(const QByteArray& bytes)
{
    return parseInto<SortedValue>(bytes);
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

Value fromQString(const QString& text)
{
    return Value(text.toStdString());
}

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
