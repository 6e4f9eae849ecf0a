#include "OpenvpnConfigRewrite.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace quindle {

namespace {

// openvpn reads a line of its configuration into a buffer of this many bytes, line feed included.
// A longer line is an error there; were it not, the rest would be read as a line of its own.
constexpr qsizetype openvpnLineBytes = 255;

// Directives that run a program, load code, move openvpn's files, output or management elsewhere,
// or turn the run into something other than this tunnel. Compared ignoring letter case.
const QStringList refusedDirectives{
    // programs and scripts
    QStringLiteral("script-security"),
    QStringLiteral("up"),
    QStringLiteral("down"),
    QStringLiteral("route-up"),
    QStringLiteral("route-pre-down"),
    QStringLiteral("ipchange"),
    QStringLiteral("client-connect"),
    QStringLiteral("client-disconnect"),
    QStringLiteral("learn-address"),
    QStringLiteral("tls-verify"),
    QStringLiteral("tls-crypt-v2-verify"),
    QStringLiteral("client-crresponse"),
    QStringLiteral("dns-updown"),
    QStringLiteral("iproute"),
    QStringLiteral("win-sys"),
    // code
    QStringLiteral("plugin"),
    QStringLiteral("engine"),
    QStringLiteral("providers"),
    QStringLiteral("pkcs11-providers"),
    // files, output, working folder, process
    QStringLiteral("config"),
    QStringLiteral("cd"),
    QStringLiteral("chroot"),
    QStringLiteral("tmp-dir"),
    QStringLiteral("log"),
    QStringLiteral("log-append"),
    QStringLiteral("syslog"),
    QStringLiteral("daemon"),
    QStringLiteral("inetd"),
    QStringLiteral("status"),
    QStringLiteral("writepid"),
    QStringLiteral("replay-persist"),
    QStringLiteral("ifconfig-pool-persist"),
    QStringLiteral("tls-export-cert"),
    QStringLiteral("port-share"),
    QStringLiteral("setenv"),
    QStringLiteral("setenv-safe"),
    // one-shot modes that do something else and exit
    QStringLiteral("genkey"),
    QStringLiteral("mktun"),
    QStringLiteral("rmtun"),
    QStringLiteral("test-crypto"),
    QStringLiteral("version"),
    QStringLiteral("help"),
};
// Whole families: every management option, every show-* mode, and the credential directive with its
// server-side relatives (the command line names our own credential file).
const QStringList refusedPrefixes{QStringLiteral("management"), QStringLiteral("show-"),
                                  QStringLiteral("auth-user-pass")};

// An inline block whose content openvpn reads as directives rather than as data.
const QLatin1String directivesBlock("connection");

bool isRefused(QStringView name)
{
    while (name.startsWith(QLatin1Char('-')))
        name = name.mid(1);
    for (const QString& refused : refusedDirectives)
        if (name.compare(refused, Qt::CaseInsensitive) == 0)
            return true;
    for (const QString& prefix : refusedPrefixes)
        if (name.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

// openvpn's idea of white space: the C locale's.
bool isOpenvpnSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\v') ||
           c == QLatin1Char('\f') || c == QLatin1Char('\r');
}
bool isOpenvpnSpace(char c)
{
    return isOpenvpnSpace(QLatin1Char(c));
}

// The words of one line as openvpn splits them: white space separates, double and single quotes
// group, a backslash escapes outside single quotes, ';' or '#' where a word could begin ends the
// line. Nothing when openvpn would reject the line (a bad escape, an unclosed quote).
std::optional<QStringList> openvpnWords(QStringView line)
{
    enum class State { Between, Plain, Quoted, SingleQuoted };
    State state = State::Between;
    bool escaped = false;
    QStringList words;
    QString word;
    // One step past the end: the end of the line reads as a space, closing the last word.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const QChar c = i < line.size() ? line[i] : QLatin1Char(' ');
        if (!escaped && c == QLatin1Char('\\') && state != State::SingleQuoted) {
            escaped = true;
            continue;
        }
        std::optional<QChar> out;
        bool wordDone = false;
        switch (state) {
        case State::Between:
            if (isOpenvpnSpace(c))
                break;
            if (c == QLatin1Char(';') || c == QLatin1Char('#'))
                return words;
            if (!escaped && c == QLatin1Char('"'))
                state = State::Quoted;
            else if (!escaped && c == QLatin1Char('\''))
                state = State::SingleQuoted;
            else {
                out = c;
                state = State::Plain;
            }
            break;
        case State::Plain:
            if (!escaped && isOpenvpnSpace(c))
                wordDone = true;
            else
                out = c;
            break;
        case State::Quoted:
            if (!escaped && c == QLatin1Char('"'))
                wordDone = true;
            else
                out = c;
            break;
        case State::SingleQuoted:
            if (c == QLatin1Char('\''))
                wordDone = true;
            else
                out = c;
            break;
        }
        if (escaped && out && *out != QLatin1Char('\\') && *out != QLatin1Char('"') && !isOpenvpnSpace(*out))
            return std::nullopt;
        escaped = false;
        if (out)
            word += *out;
        if (wordDone) {
            words.append(std::exchange(word, QString()));
            state = State::Between;
        }
    }
    if (state != State::Between)
        return std::nullopt;
    return words;
}

// openvpn drops one leading "--" from a directive, so "--up" in a file is "up".
QString directiveName(QString word)
{
    if (word.size() >= 3 && word.startsWith(QLatin1String("--")))
        word.remove(0, 2);
    return word;
}

// "<name>" alone on its line opens an inline block that ends at a line starting with "</name>".
std::optional<QString> inlineBlockName(const QStringList& words)
{
    if (words.size() != 1)
        return std::nullopt;
    const QString name = directiveName(words.first());
    if (name.size() < 2 || !name.startsWith(QLatin1Char('<')) || !name.endsWith(QLatin1Char('>')))
        return std::nullopt;
    return name.mid(1, name.size() - 2);
}

bool fitsOpenvpnLine(const QString& line)
{
    return line.toUtf8().size() + 1 <= openvpnLineBytes && !line.contains(QChar(u'\0'));
}

// How a line inside an inline block relates to the block's end. openvpn reads block content in
// buffer-sized pieces and ends the block at the first piece that starts with the end tag, so an end
// tag past the first piece of a long line would end the block where we would not.
enum class BlockLine { Content, End, HiddenEnd };

BlockLine blockLine(const QString& line, const QByteArray& endTag)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    const QByteArray firstPiece = bytes.left(openvpnLineBytes);
    qsizetype start = 0;
    while (start < firstPiece.size() && isOpenvpnSpace(firstPiece.at(start)))
        ++start;
    if (firstPiece.mid(start).startsWith(endTag))
        return BlockLine::End;
    if (bytes.size() > openvpnLineBytes && bytes.indexOf(endTag) >= 0)
        return BlockLine::HiddenEnd;
    return BlockLine::Content;
}

QStringView withoutLeadingSpace(QStringView line)
{
    while (!line.isEmpty() && line.first().isSpace())
        line = line.mid(1);
    return line;
}

// "data-ciphers A:CHACHA20-POLY1305:B" keeps its other ciphers, in their order.
QString withoutChacha(const QString& line)
{
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    if (space <= 0)
        return line;
    QStringList kept;
    for (const QString& piece : line.mid(space + 1).split(QLatin1Char(':'))) {
        const QString cipher = piece.trimmed();
        if (!cipher.isEmpty() && cipher.compare(QLatin1String("CHACHA20-POLY1305"), Qt::CaseInsensitive) != 0)
            kept.append(cipher);
    }
    return line.left(space) + QLatin1Char(' ') + kept.join(QLatin1Char(':'));
}

class Rewriter {
public:
    QString run(const QString& config)
    {
        const QStringList lines = config.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i)
            readLine(lines[i], i == 0);
        return _kept.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

private:
    void readLine(const QString& line, bool first)
    {
        // openvpn ends a <connection> block at the first line that starts with its end tag, whatever
        // blocks were opened inside it.
        if (_connectionEnd && !readConnectionEnd(line))
            return;
        if (_blockEnd)
            readBlockLine(line);
        else
            readDirectiveLine(line, first);
    }

    // False when the line is used up here.
    bool readConnectionEnd(const QString& line)
    {
        switch (blockLine(line, *_connectionEnd)) {
        case BlockLine::Content:
            return true;
        case BlockLine::HiddenEnd:
            return false;
        case BlockLine::End:
            keepEndTag(line, *_connectionEnd);
            _connectionEnd.reset();
            _blockEnd.reset();
            _keepBlock = true;
            return false;
        }
        return false;
    }

    void readDirectiveLine(const QString& line, bool first)
    {
        if (!fitsOpenvpnLine(line))
            return;
        QStringView readable = line;
        // openvpn skips a UTF-8 byte-order mark at the start of the file.
        if (first && readable.startsWith(QChar(0xFEFF)))
            readable = readable.mid(1);
        const std::optional<QStringList> words = openvpnWords(readable);
        if (!words)
            return;
        if (const std::optional<QString> block = inlineBlockName(*words)) {
            openBlock(line, *block);
            return;
        }
        if (!words->isEmpty() && isRefused(directiveName(words->first())))
            return;
        const QStringView start = withoutLeadingSpace(line);
        if (start.startsWith(QLatin1String("auth-user-pass")))
            return;
        _kept.append(start.startsWith(QLatin1String("data-ciphers")) ? withoutChacha(line) : line);
    }

    void openBlock(const QString& line, const QString& name)
    {
        const QByteArray endTag = QStringLiteral("</%1>").arg(name).toUtf8();
        // A <connection> block holds directives: its lines go through this same reading.
        if (name == directivesBlock)
            _connectionEnd = endTag;
        else
            _blockEnd = endTag;
        _keepBlock = !isRefused(name);
        if (_keepBlock)
            _kept.append(line);
    }

    void readBlockLine(const QString& line)
    {
        switch (blockLine(line, *_blockEnd)) {
        case BlockLine::Content:
            if (_keepBlock)
                _kept.append(line);
            return;
        case BlockLine::HiddenEnd:
            return;
        case BlockLine::End:
            if (_keepBlock)
                keepEndTag(line, *_blockEnd);
            _blockEnd.reset();
            _keepBlock = true;
            return;
        }
    }

    // What follows an end tag in a long line would be read as a directive: keep the tag only.
    void keepEndTag(const QString& line, const QByteArray& endTag)
    {
        _kept.append(fitsOpenvpnLine(line) ? line : QString::fromUtf8(endTag));
    }

    QStringList _kept;
    std::optional<QByteArray> _blockEnd;
    std::optional<QByteArray> _connectionEnd;
    bool _keepBlock = true;
};

} // namespace

QString rewriteOpenvpnConfig(const QString& config)
{
    return Rewriter().run(config);
}

} // namespace quindle
