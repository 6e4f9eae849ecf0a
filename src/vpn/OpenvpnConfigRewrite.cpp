#include "OpenvpnConfigRewrite.h"

#include <QByteArray>
#include <QSet>
#include <QStringList>

#include <optional>

namespace quindle {

namespace {

// openvpn reads a line of its configuration into a buffer of this many bytes, line feed included.
// A longer line is an error there; were it not, the rest would be read as a line of its own.
constexpr qsizetype openvpnLineBytes = 255;

// The directives a provider's client configuration needs to reach its server, and nothing else:
// whatever is not named here (scripts, plugins, files to read or write, management, proxies' credential
// files, one-shot modes, directives of later openvpn versions) is left out. Compared letter for letter,
// as openvpn compares them. None of these takes an argument that names a local file or program.
const QSet<QString> allowedDirectives{
    // the server and how to reach it
    QStringLiteral("client"),
    QStringLiteral("tls-client"),
    QStringLiteral("pull"),
    QStringLiteral("remote"),
    QStringLiteral("remote-random"),
    QStringLiteral("remote-random-hostname"),
    QStringLiteral("proto"),
    QStringLiteral("proto-force"),
    QStringLiteral("port"),
    QStringLiteral("rport"),
    QStringLiteral("lport"),
    QStringLiteral("local"),
    QStringLiteral("bind"),
    QStringLiteral("nobind"),
    QStringLiteral("float"),
    QStringLiteral("resolv-retry"),
    QStringLiteral("connect-retry"),
    QStringLiteral("connect-retry-max"),
    QStringLiteral("connect-timeout"),
    QStringLiteral("server-poll-timeout"),
    QStringLiteral("explicit-exit-notify"),
    QStringLiteral("http-proxy-option"),
    // the device
    QStringLiteral("dev"),
    QStringLiteral("dev-type"),
    QStringLiteral("topology"),
    QStringLiteral("tun-ipv6"),
    QStringLiteral("windows-driver"),
    QStringLiteral("disable-dco"),
    QStringLiteral("persist-tun"),
    QStringLiteral("persist-key"),
    QStringLiteral("persist-local-ip"),
    QStringLiteral("persist-remote-ip"),
    // addresses, routes and name servers
    QStringLiteral("ifconfig"),
    QStringLiteral("ifconfig-ipv6"),
    QStringLiteral("ifconfig-noexec"),
    QStringLiteral("ifconfig-nowarn"),
    QStringLiteral("route"),
    QStringLiteral("route-ipv6"),
    QStringLiteral("route-gateway"),
    QStringLiteral("route-ipv6-gateway"),
    QStringLiteral("route-metric"),
    QStringLiteral("route-delay"),
    QStringLiteral("route-noexec"),
    QStringLiteral("route-nopull"),
    QStringLiteral("route-method"),
    QStringLiteral("redirect-gateway"),
    QStringLiteral("redirect-private"),
    QStringLiteral("block-ipv6"),
    QStringLiteral("allow-pull-fqdn"),
    QStringLiteral("allow-recursive-routing"),
    QStringLiteral("pull-filter"),
    QStringLiteral("dhcp-option"),
    QStringLiteral("dns"),
    QStringLiteral("ip-win32"),
    QStringLiteral("tap-sleep"),
    QStringLiteral("dhcp-renew"),
    QStringLiteral("dhcp-release"),
    QStringLiteral("register-dns"),
    QStringLiteral("block-outside-dns"),
    // ciphers, digests and TLS
    QStringLiteral("cipher"),
    QStringLiteral("data-ciphers"),
    QStringLiteral("data-ciphers-fallback"),
    QStringLiteral("auth"),
    QStringLiteral("tls-cipher"),
    QStringLiteral("tls-ciphersuites"),
    QStringLiteral("tls-groups"),
    QStringLiteral("ecdh-curve"),
    QStringLiteral("tls-version-min"),
    QStringLiteral("tls-version-max"),
    QStringLiteral("tls-cert-profile"),
    QStringLiteral("key-direction"),
    QStringLiteral("tls-timeout"),
    QStringLiteral("tls-exit"),
    QStringLiteral("single-session"),
    QStringLiteral("hand-window"),
    QStringLiteral("tran-window"),
    QStringLiteral("reneg-sec"),
    QStringLiteral("reneg-bytes"),
    QStringLiteral("reneg-pkts"),
    QStringLiteral("replay-window"),
    QStringLiteral("no-replay"),
    QStringLiteral("mute-replay-warnings"),
    QStringLiteral("use-prediction-resistance"),
    QStringLiteral("auth-nocache"),
    QStringLiteral("auth-retry"),
    QStringLiteral("static-challenge"),
    // whose server this is
    QStringLiteral("remote-cert-tls"),
    QStringLiteral("remote-cert-ku"),
    QStringLiteral("remote-cert-eku"),
    QStringLiteral("ns-cert-type"),
    QStringLiteral("verify-x509-name"),
    QStringLiteral("verify-hash"),
    QStringLiteral("peer-fingerprint"),
    // compression and packet sizes
    QStringLiteral("compress"),
    QStringLiteral("comp-lzo"),
    QStringLiteral("comp-noadapt"),
    QStringLiteral("allow-compression"),
    QStringLiteral("tun-mtu"),
    QStringLiteral("tun-mtu-extra"),
    QStringLiteral("tun-mtu-max"),
    QStringLiteral("link-mtu"),
    QStringLiteral("mssfix"),
    QStringLiteral("fragment"),
    QStringLiteral("mtu-disc"),
    QStringLiteral("mtu-test"),
    QStringLiteral("max-packet-size"),
    QStringLiteral("sndbuf"),
    QStringLiteral("rcvbuf"),
    QStringLiteral("txqueuelen"),
    QStringLiteral("tcp-nodelay"),
    QStringLiteral("tcp-queue-limit"),
    QStringLiteral("bcast-buffers"),
    QStringLiteral("fast-io"),
    QStringLiteral("shaper"),
    QStringLiteral("passtos"),
    // keepalive and timers
    QStringLiteral("keepalive"),
    QStringLiteral("ping"),
    QStringLiteral("ping-restart"),
    QStringLiteral("ping-exit"),
    QStringLiteral("ping-timer-rem"),
    QStringLiteral("inactive"),
    QStringLiteral("session-timeout"),
    QStringLiteral("remap-usr1"),
    // what openvpn prints
    QStringLiteral("verb"),
    QStringLiteral("mute"),
    QStringLiteral("compat-mode"),
    QStringLiteral("disable-occ"),
};

// Keys, certificates and lists whose argument is a file. They are kept only as inline blocks
// ("<ca>" ... "</ca>"), which carry the data itself; the one-line form names a file on this machine.
const QSet<QString> inlineOnlyDirectives{
    QStringLiteral("ca"),          QStringLiteral("cert"),       QStringLiteral("key"),
    QStringLiteral("extra-certs"), QStringLiteral("dh"),         QStringLiteral("pkcs12"),
    QStringLiteral("tls-auth"),    QStringLiteral("tls-crypt"),  QStringLiteral("tls-crypt-v2"),
    QStringLiteral("secret"),      QStringLiteral("crl-verify"),
};

// An inline block whose content openvpn reads as directives rather than as data.
const QLatin1String directivesBlock("connection");

// Blocks whose content is data, kept unchanged; a <connection> block holds directives instead.
bool isAllowedBlock(const QString& name)
{
    return inlineOnlyDirectives.contains(name) || name == QLatin1String("peer-fingerprint") || name == directivesBlock;
}

// The proxies may come along, but not their credential files: an HTTP proxy may only ask for its
// credentials ("auto", "auto-nct"), a SOCKS proxy gets none.
bool proxyArgumentsAllowed(const QString& name, const QStringList& words)
{
    if (name == QLatin1String("socks-proxy"))
        return words.size() <= 3;
    if (words.size() <= 3)
        return true;
    const QString& credentials = words.at(3);
    return words.size() <= 5 && (credentials == QLatin1String("auto") || credentials == QLatin1String("auto-nct"));
}

bool isAllowedLine(const QString& name, const QStringList& words)
{
    if (allowedDirectives.contains(name))
        return true;
    if (name == QLatin1String("http-proxy") || name == QLatin1String("socks-proxy"))
        return proxyArgumentsAllowed(name, words);
    return false;
}

// The credential directive is replaced rather than dropped: the command line names our own file.
bool isReplacedDirective(const QString& name)
{
    return name == QLatin1String("auth-user-pass");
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

// A name fit for the connection log: printable, and short.
QString printableName(const QString& name)
{
    constexpr qsizetype longest = 48;
    QString shown;
    for (const QChar c : name.left(longest))
        shown += c.isPrint() ? c : QChar(QChar::ReplacementCharacter);
    return name.size() > longest ? shown + QStringLiteral("…") : shown;
}

class Rewriter {
public:
    OpenvpnRewrite run(const QString& config)
    {
        const QStringList lines = config.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i)
            readLine(lines[i], i == 0);
        return {_kept.join(QLatin1Char('\n')) + QLatin1Char('\n'), _dropped};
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
            drop(QString(unreadableOpenvpnLine));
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
            return drop(QString(unreadableOpenvpnLine));
        QStringView readable = line;
        // openvpn skips a UTF-8 byte-order mark at the start of the file.
        if (first && readable.startsWith(QChar(0xFEFF)))
            readable = readable.mid(1);
        const std::optional<QStringList> words = openvpnWords(readable);
        if (!words)
            return drop(QString(unreadableOpenvpnLine));
        if (const std::optional<QString> block = inlineBlockName(*words))
            return openBlock(line, *block);
        if (words->isEmpty()) {
            // Blank, or a comment.
            _kept.append(line);
            return;
        }
        const QString name = directiveName(words->first());
        if (isReplacedDirective(name))
            return;
        if (!isAllowedLine(name, *words))
            return drop(name);
        if (!withoutLeadingSpace(line).startsWith(QLatin1String("data-ciphers"))) {
            _kept.append(line);
            return;
        }
        // The cipher list is rewritten as text; what comes out must still read as the same directive.
        const QString ciphers = withoutChacha(line);
        const std::optional<QStringList> rewritten = fitsOpenvpnLine(ciphers) ? openvpnWords(ciphers) : std::nullopt;
        if (!rewritten || rewritten->isEmpty() || inlineBlockName(*rewritten) ||
            directiveName(rewritten->first()) != name || !isAllowedLine(name, *rewritten))
            return drop(name);
        _kept.append(ciphers);
    }

    void openBlock(const QString& line, const QString& name)
    {
        const QByteArray endTag = QStringLiteral("</%1>").arg(name).toUtf8();
        // A <connection> block holds directives: its lines go through this same reading.
        if (name == directivesBlock)
            _connectionEnd = endTag;
        else
            _blockEnd = endTag;
        _keepBlock = isAllowedBlock(name);
        if (_keepBlock)
            _kept.append(line);
        else if (!isReplacedDirective(name))
            drop(name);
    }

    void readBlockLine(const QString& line)
    {
        switch (blockLine(line, *_blockEnd)) {
        case BlockLine::Content:
            if (_keepBlock)
                _kept.append(line);
            return;
        case BlockLine::HiddenEnd:
            if (_keepBlock)
                drop(QString(unreadableOpenvpnLine));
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

    void drop(const QString& name)
    {
        // An empty word ('' or "") is no name either.
        const QString shown = name.isEmpty() ? QString(unreadableOpenvpnLine) : printableName(name);
        if (!_dropped.contains(shown))
            _dropped.append(shown);
    }

    QStringList _kept;
    QStringList _dropped;
    std::optional<QByteArray> _blockEnd;
    std::optional<QByteArray> _connectionEnd;
    bool _keepBlock = true;
};

} // namespace

OpenvpnRewrite rewriteOpenvpnConfigReporting(const QString& config)
{
    return Rewriter().run(config);
}

QString rewriteOpenvpnConfig(const QString& config)
{
    return Rewriter().run(config).config;
}

} // namespace quindle
