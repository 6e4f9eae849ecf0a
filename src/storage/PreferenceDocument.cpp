#include "PreferenceDocument.h"

#include "core/Failure.h"
#include "core/Json.h"

#include <QStringEncoder>

#include <nlohmann/json.hpp>

#include <charconv>

namespace quindle {

using Tree = json::SortedValue;

namespace {

// The UTF-16 code unit of a "\uXXXX" escape that starts at `at`, if one does.
std::optional<char16_t> escapedUnit(const QByteArray& bytes, qsizetype at)
{
    if (at + 6 > bytes.size() || bytes[at] != '\\' || bytes[at + 1] != 'u')
        return std::nullopt;
    unsigned unit = 0;
    const char* digits = bytes.constData() + at + 2;
    const auto [end, error] = std::from_chars(digits, digits + 4, unit, 16);
    if (error != std::errc() || end != digits + 4)
        return std::nullopt;
    return char16_t(unit);
}

// Earlier builds saved this file with Qt's JSON writer, which writes a surrogate without its pair
// (a text can hold one) as a \u escape; nlohmann refuses the whole file for one. Each such escape
// becomes U+FFFD, as the text would read anywhere it is turned into UTF-8; everything else is
// copied byte for byte.
QByteArray withoutUnpairedSurrogates(const QByteArray& bytes)
{
    if (!bytes.contains("\\u"))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size());
    bool inText = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (!inText || bytes[i] != '\\') {
            inText = inText != (bytes[i] == '"');
            out.append(bytes[i]);
            continue;
        }
        const std::optional<char16_t> unit = escapedUnit(bytes, i);
        qsizetype length = 2; // any other escape, taken whole so that an escaped quote ends nothing
        if (unit && QChar::isSurrogate(*unit)) {
            const std::optional<char16_t> next = escapedUnit(bytes, i + 6);
            const bool paired = QChar::isHighSurrogate(*unit) && next && QChar::isLowSurrogate(*next);
            length = paired ? 12 : 6;
            out.append(paired ? bytes.mid(i, length) : QByteArrayLiteral("\\ufffd"));
        } else {
            out.append(bytes.mid(i, length));
        }
        i += length - 1;
    }
    return out;
}

// UTF-8 has no form for a surrogate without its pair, and nlohmann throws on saving a text that is
// not UTF-8: such a surrogate is written as U+FFFD (QString::toUtf8 would write a question mark).
std::string utf8(const QString& text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

std::optional<QString> textIn(const Tree& value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string& raw = value.get_ref<const std::string&>();
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

std::optional<QStringList> textsIn(const Tree& value)
{
    if (!value.is_array())
        return std::nullopt;
    QStringList items;
    items.reserve(qsizetype(value.size()));
    for (const Tree& item : value) {
        std::optional<QString> text = textIn(item);
        if (!text)
            return std::nullopt;
        items.append(*std::move(text));
    }
    return items;
}

template <typename T> std::optional<PreferenceValue> asValue(std::optional<T> value)
{
    return value ? std::optional<PreferenceValue>(*std::move(value)) : std::nullopt;
}

Tree treeOf(const QString& text)
{
    return utf8(text);
}
Tree treeOf(bool value)
{
    return value;
}
Tree treeOf(const QStringList& items)
{
    Tree list = Tree::array();
    for (const QString& item : items)
        list.push_back(utf8(item));
    return list;
}

PreferenceKey::Kind kindOf(const PreferenceValue& value)
{
    const PreferenceKey::Kind kinds[] = {PreferenceKey::Kind::Text, PreferenceKey::Kind::Boolean,
                                         PreferenceKey::Kind::TextList};
    static_assert(std::size(kinds) == std::variant_size_v<PreferenceValue>);
    return kinds[value.index()];
}

} // namespace

PreferenceDocument::PreferenceDocument()
    : _tree(std::make_unique<Tree>(Tree::object()))
{
}

PreferenceDocument::PreferenceDocument(const PreferenceDocument& other)
    : _tree(std::make_unique<Tree>(*other._tree))
{
}

PreferenceDocument& PreferenceDocument::operator=(const PreferenceDocument& other)
{
    _tree = std::make_unique<Tree>(*other._tree);
    return *this;
}

PreferenceDocument::PreferenceDocument(PreferenceDocument&&) noexcept = default;
PreferenceDocument& PreferenceDocument::operator=(PreferenceDocument&&) noexcept = default;
PreferenceDocument::~PreferenceDocument() = default;

PreferenceDocument PreferenceDocument::parse(const QByteArray& bytes, const QString& fileName)
{
    const auto damaged = [&fileName](const QString& reason) {
        return Failure(QStringLiteral("The settings file %1 is damaged: %2").arg(fileName, reason));
    };
    PreferenceDocument document;
    try {
        *document._tree = json::parseSorted(withoutUnpairedSurrogates(bytes));
    } catch (const FormatFailure& failure) {
        throw damaged(failure.message());
    }
    if (!document._tree->is_object())
        throw damaged(QStringLiteral("not an object"));
    return document;
}

QByteArray PreferenceDocument::serialize() const
{
    // Indented as earlier builds saved it; every text in the tree is UTF-8 already, the handler only
    // makes sure a save can never throw.
    const std::string text = _tree->dump(4, ' ', false, Tree::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size())) + '\n';
}

std::optional<PreferenceValue> PreferenceDocument::value(const PreferenceKey& key) const
{
    const auto found = _tree->find(key.name);
    if (found == _tree->end())
        return std::nullopt;
    switch (key.kind) {
    case PreferenceKey::Kind::Text:
        return asValue(textIn(*found));
    case PreferenceKey::Kind::Boolean:
        return found->is_boolean() ? std::optional<PreferenceValue>(found->get<bool>()) : std::nullopt;
    case PreferenceKey::Kind::TextList:
        return asValue(textsIn(*found));
    }
    return std::nullopt;
}

void PreferenceDocument::set(const PreferenceKey& key, const PreferenceValue& value)
{
    Q_ASSERT_X(key.kind == kindOf(value), key.name, "written as another kind than the key's");
    (*_tree)[key.name] = std::visit([](const auto& given) { return treeOf(given); }, value);
}

bool PreferenceDocument::remove(const PreferenceKey& key)
{
    return _tree->erase(key.name) > 0;
}

bool operator==(const PreferenceDocument& a, const PreferenceDocument& b)
{
    return *a._tree == *b._tree;
}

} // namespace quindle
