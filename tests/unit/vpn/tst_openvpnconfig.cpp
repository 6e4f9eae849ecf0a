/*
 * Checks with table-driven QtTest cases how an untrusted OpenVPN configuration is rewritten: what
 * stays, what goes, what is changed and which names are reported as dropped. Each data-driven test
 * has a `_data` slot that fills a table of input and expected values; QtTest runs it first, then
 * calls the slot of the same base name once per row. The rows feed text to the plain rewrite
 * function or to the reporting one, and the last test ties the two together by comparing their
 * output. Expected texts are compared exactly, so line feeds, spaces and carriage returns all
 * count.
 */
#include "vpn/OpenvpnConfigRewrite.h"

#include <QTest>

using namespace quindle;

namespace {
// Puts a line feed between the parts but none after the last, which is why expected texts
// elsewhere add a final one by hand.
QString lines(std::initializer_list<QString> parts)
{
    QStringList list(parts);
    return list.join(QLatin1Char('\n'));
}
// The fill constructor of QString takes the count first and the character second, the reverse of
// this helper's parameters.
QString repeated(char c, int count)
{
    return QString(count, QLatin1Char(c));
}
} // namespace

// QtTest runs the private slots as tests. `ordinary()` is a plain static member outside that
// section, so it serves as shared input and is not run itself.
class OpenvpnConfigTest : public QObject {
    Q_OBJECT
    static QString ordinary()
    {
        // Everything here must come through untouched. It mixes bare directives, a quoted argument
        // with a space, both comment styles (one mentioning "up", a name dropped as a directive)
        // and two inline blocks whose content is data. A line added here must be one the rewrite
        // keeps as it stands, because two tests rely on that.
        return lines({
            QStringLiteral("client"),
            QStringLiteral("dev tun"),
            QStringLiteral("proto udp"),
            QStringLiteral("remote de1.example.net 1194"),
            QStringLiteral("resolv-retry infinite"),
            QStringLiteral("nobind"),
            QStringLiteral("persist-key"),
            QStringLiteral("remote-cert-tls server"),
            QStringLiteral("# a comment about up scripts"),
            QStringLiteral("; another"),
            QStringLiteral("verify-x509-name \"de1 example\" name"),
            QStringLiteral("<ca>"),
            QStringLiteral("-----BEGIN CERTIFICATE-----"),
            QStringLiteral("MIIBszCCAVmgAwIBAgIUQ2"),
            QStringLiteral("-----END CERTIFICATE-----"),
            QStringLiteral("</ca>"),
            QStringLiteral("<tls-crypt>"),
            QStringLiteral("6acef03f62675b4b1bbd03e53b187727"),
            QStringLiteral("</tls-crypt>"),
            QStringLiteral("verb 3"),
        });
    }

private Q_SLOTS:
    // The input has no final line feed, so the single one added is the whole permitted difference.
    void keepsAnOrdinaryConfiguration() { QCOMPARE(rewriteOpenvpnConfig(ordinary()), ordinary() + QLatin1Char('\n')); }

    // The rules the tunnel needs: our credential file, no ChaCha20, one final line feed.
    void rewritesForTheTunnel_data()
    {
        // Columns must exist before the first row, and each row streams its values in column order
        // with exactly these types. The test slot fetches them by the same names, so renaming a
        // column means renaming it there too.
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("written");
        QTest::newRow("chacha dropped from the middle")
            << QStringLiteral("data-ciphers AES-256-GCM:CHACHA20-POLY1305:AES-128-GCM")
            << QStringLiteral("data-ciphers AES-256-GCM:AES-128-GCM\n");
        // When the only cipher is removed, the directive stays with its separating space and an
        // empty list; the line is not dropped.
        QTest::newRow("fallback left empty")
            << QStringLiteral("data-ciphers-fallback CHACHA20-POLY1305") << QStringLiteral("data-ciphers-fallback \n");
        // The list is split at colons, each piece is trimmed, and ChaCha20 is matched whatever its
        // case. The trailing "::" yields empty pieces, which vanish, and the two spaces after the
        // name become one.
        QTest::newRow("any case, pieces trimmed") << QStringLiteral("data-ciphers  chacha20-poly1305 : AES-256-GCM::")
                                                  << QStringLiteral("data-ciphers AES-256-GCM\n");
        QTest::newRow("indented line has its first space first")
            << QStringLiteral(" data-ciphers AES-256-GCM:CHACHA20-POLY1305")
            << QStringLiteral(" data-ciphers AES-256-GCM:CHACHA20-POLY1305\n");
        // With no space there is no list to filter, so the bare name passes through.
        QTest::newRow("no space at all") << QStringLiteral("data-ciphers") << QStringLiteral("data-ciphers\n");
        // The line goes together with its line feed; a blank line left behind would fail the
        // comparison.
        QTest::newRow("credential directive with a file")
            << lines({QStringLiteral("client"), QStringLiteral("auth-user-pass /etc/creds")})
            << QStringLiteral("client\n");
        QTest::newRow("credential directive alone, indented")
            << lines({QStringLiteral("\tauth-user-pass"), QStringLiteral("client")}) << QStringLiteral("client\n");
        // Untouched lines keep their carriage return. The cipher line loses its own because it
        // belonged to the last piece, which is trimmed, recognised as ChaCha20 and removed. The
        // input's final line feed is kept and another added, hence the two at the end.
        QTest::newRow("carriage returns stay")
            << QStringLiteral("client\r\ndata-ciphers AES-128-GCM:CHACHA20-POLY1305\r\nnobind\r\n")
            << QStringLiteral("client\r\ndata-ciphers AES-128-GCM\nnobind\r\n\n");
        // A line feed is added without looking whether one is already there, so one becomes two.
        QTest::newRow("final line feed kept and one added")
            << QStringLiteral("client\n") << QStringLiteral("client\n\n");
    }
    void rewritesForTheTunnel()
    {
        QFETCH(QString, config);
        QFETCH(QString, written);
        QCOMPARE(rewriteOpenvpnConfig(config), written);
    }

    // Each hostile line sits between two ordinary ones; only it goes.
    void removesWhatCouldRunOrRedirect_data()
    {
        // One column is enough, since the expected output is the same for every row and is written
        // in the test slot.
        QTest::addColumn<QString>("hostile");
        // Plain spellings, one directive per row. In "setenv opt up" the first two words wrap
        // another directive, so judging the line by what follows "setenv" matters. The doubled
        // backslashes in the Windows path are two characters in the configuration, which OpenVPN
        // reads as one.
        const QStringList plain{
            QStringLiteral("up /bin/sh"),
            QStringLiteral("down /bin/sh"),
            QStringLiteral("route-up /bin/sh"),
            QStringLiteral("route-pre-down /bin/sh"),
            QStringLiteral("ipchange /bin/sh"),
            QStringLiteral("client-connect /bin/sh"),
            QStringLiteral("client-disconnect /bin/sh"),
            QStringLiteral("learn-address /bin/sh"),
            QStringLiteral("tls-verify /bin/sh"),
            QStringLiteral("auth-user-pass-verify /bin/sh via-file"),
            QStringLiteral("script-security 3"),
            QStringLiteral("iproute /tmp/ip"),
            QStringLiteral("win-sys C:\\\\evil"),
            QStringLiteral("plugin /tmp/evil.so"),
            QStringLiteral("engine dynamic"),
            QStringLiteral("providers legacy default"),
            QStringLiteral("management 0.0.0.0 7505"),
            QStringLiteral("management-client-auth"),
            QStringLiteral("log /etc/motd"),
            QStringLiteral("log-append /etc/motd"),
            QStringLiteral("syslog"),
            QStringLiteral("daemon"),
            QStringLiteral("status /etc/passwd"),
            QStringLiteral("writepid /etc/shadow"),
            QStringLiteral("config /tmp/more.ovpn"),
            QStringLiteral("cd /tmp"),
            QStringLiteral("chroot /tmp"),
            QStringLiteral("setenv opt up /bin/sh"),
            QStringLiteral("setenv-safe X 1"),
            QStringLiteral("show-ciphers"),
            QStringLiteral("genkey secret /etc/key"),
        };
        // The line serves as row name and value alike, so a failure names the directive. Keep
        // entries distinct, or two rows will share a name.
        for (const QString& line : plain)
            QTest::newRow(qPrintable(line)) << line;
        // OpenVPN accepts the command-line form with dashes inside a configuration, so the name
        // must be compared without them.
        QTest::newRow("leading dashes") << QStringLiteral("--up /bin/sh");
        QTest::newRow("double quoted") << QStringLiteral("\"up\" /bin/sh");
        // Quotes have to come off before the dashes: only then does '--route-up' turn into
        // route-up.
        QTest::newRow("single quoted with dashes") << QStringLiteral("'--route-up' /bin/sh");
        QTest::newRow("upper case, indented") << QStringLiteral("  \tUP /bin/sh");
        QTest::newRow("mixed case") << QStringLiteral("Script-Security 2");
        QTest::newRow("carriage return") << QStringLiteral("down /bin/sh\r");
        // The backslash makes the space part of the first word, which is then " up" and not "up".
        // It matches no allowed name, so the line goes.
        QTest::newRow("escaped space before") << QStringLiteral("\\ up /bin/sh");
        QTest::newRow("bad escape openvpn refuses") << QStringLiteral("u\\p /bin/sh");
        QTest::newRow("unclosed quote") << QStringLiteral("\"up /bin/sh");
        // A reader of C strings stops at the NUL and sees "up", while a QString holds the longer
        // word. The NUL is added as a QChar so that it really sits in the middle of the text.
        QTest::newRow("NUL inside") << QStringLiteral("up") + QChar(u'\0') + QStringLiteral("x /bin/sh");
        // The allowed "remote " takes 7 characters and the filler 250, so "up" starts after 257,
        // beyond a 255-byte piece. The whole line must go; keeping it for its harmless beginning
        // would leave the tail to be read as a line of its own.
        QTest::newRow("past openvpn's line buffer")
            << QStringLiteral("remote ") + repeated('a', 250) + QStringLiteral("up /bin/sh");
        // The value spans three lines. Opening tag, content and end tag must all go, and the
        // directive after the end tag must survive.
        QTest::newRow("inline up block") << lines(
            {QStringLiteral("<up>"), QStringLiteral("/bin/sh"), QStringLiteral("</up>")});
        // Without its quotes and dashes the first line is the tag <plugin>, so the block is
        // recognised although its end tag is written plainly.
        QTest::newRow("inline plugin block, dashes, quoted")
            << lines({QStringLiteral("\"--<plugin>\""), QStringLiteral("/tmp/evil.so"), QStringLiteral("</plugin>")});
        QTest::newRow("inline credentials") << lines({QStringLiteral("<auth-user-pass>"), QStringLiteral("user"),
                                                      QStringLiteral("pass"), QStringLiteral("</auth-user-pass>")});
        // Directives that read a local file, and may send what they read to the server or a proxy.
        const QStringList reading{
            QStringLiteral("ca /etc/ssl/private/host.pem"),
            QStringLiteral("cert /home/alice/.ssh/id_rsa"),
            QStringLiteral("key /etc/shadow"),
            QStringLiteral("extra-certs /etc/passwd"),
            QStringLiteral("pkcs12 C:\\\\Users\\\\alice\\\\id.p12"),
            QStringLiteral("dh /etc/dh.pem"),
            QStringLiteral("tls-auth /etc/ta.key 1"),
            QStringLiteral("tls-crypt /etc/tc.key"),
            QStringLiteral("tls-crypt-v2 /etc/tc2.key"),
            QStringLiteral("secret /etc/static.key"),
            QStringLiteral("crl-verify /etc/crl.pem"),
            QStringLiteral("crl-verify /etc/crls dir"),
            QStringLiteral("capath /etc/ssl/certs"),
            QStringLiteral("askpass /home/alice/.passphrase"),
            QStringLiteral("http-proxy proxy.example 8080 /home/alice/.netrc"),
            QStringLiteral("http-proxy proxy.example 8080 /home/alice/.netrc basic"),
            QStringLiteral("http-proxy proxy.example 8080 stdin"),
            QStringLiteral("http-proxy-user-pass /home/alice/creds"),
            QStringLiteral("socks-proxy proxy.example 1080 /home/alice/creds"),
            QStringLiteral("dev-node /dev/sda"),
            QStringLiteral("cryptoapicert \"SUBJ:alice\""),
            QStringLiteral("pkcs11-id alice"),
            QStringLiteral("auth-gen-token-secret /etc/secret"),
            QStringLiteral("client-config-dir /etc"),
            QStringLiteral("push-peer-info"),
        };
        // Directives that write a file, or put something of ours where it does not belong.
        const QStringList writing{
            QStringLiteral("replay-persist /home/alice/.bashrc"),
            QStringLiteral("ifconfig-pool-persist /home/alice/.profile"),
            QStringLiteral("tls-export-cert /tmp"),
            QStringLiteral("tmp-dir /etc"),
            QStringLiteral("keying-material-exporter EXPORTER-x 64"),
            QStringLiteral("echo forget-passwords"),
            QStringLiteral("machine-readable-output"),
        };
        // Whatever the allow-list does not name goes, known or not.
        const QStringList unnamed{
            QStringLiteral("lladdr 00:11:22:33:44:55"),
            QStringLiteral("user nobody"),
            QStringLiteral("nice -20"),
            QStringLiteral("mark 7"),
            QStringLiteral("bind-dev vrf0"),
            QStringLiteral("ignore-unknown-option up"),
            QStringLiteral("mode server"),
            QStringLiteral("server 10.8.0.0 255.255.255.0"),
            QStringLiteral("push \"route 0.0.0.0 0.0.0.0\""),
            QStringLiteral("directive-of-a-later-version /bin/sh"),
            QStringLiteral("ncp-ciphers CHACHA20-POLY1305"),
        };
        // The three lists are kept apart only for their reasons; joined, they all meet the same
        // expectation.
        for (const QString& line : reading + writing + unnamed)
            QTest::newRow(qPrintable(line)) << line;
        QTest::newRow("a client directive in upper case") << QStringLiteral("CA /etc/shadow");
        QTest::newRow("quoted file name") << QStringLiteral("ca \"/etc/ssl/private/host.pem\"");
        // A file name that merely claims to be inline is still an argument. The certificate is
        // kept only when it comes as a <ca> block.
        QTest::newRow("inline tag in the one-line form") << QStringLiteral("ca [[inline]]");
        QTest::newRow("management block")
            << lines({QStringLiteral("<management>"), QStringLiteral("0.0.0.0 7505"), QStringLiteral("</management>")});
        QTest::newRow("proxy credentials inline")
            << lines({QStringLiteral("<http-proxy-user-pass>"), QStringLiteral("user"), QStringLiteral("pass"),
                      QStringLiteral("</http-proxy-user-pass>")});
    }
    void removesWhatCouldRunOrRedirect()
    {
        QFETCH(QString, hostile);
        // The neighbours catch a rewrite that removes too much: a block whose end is missed would
        // swallow "nobind" as well.
        const QString config = lines({QStringLiteral("client"), hostile, QStringLiteral("nobind")});
        QCOMPARE(rewriteOpenvpnConfig(config), QStringLiteral("client\nnobind\n"));
    }

    void readsLikeOpenvpn_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("written");
        // Were the mark taken as part of the first word, "up" would not be recognised by name.
        // Here both the mark and the line go, and "client" opens the output.
        QTest::newRow("byte-order mark before the first directive")
            << QChar(0xFEFF) + lines({QStringLiteral("up /bin/sh"), QStringLiteral("client")})
            << QStringLiteral("client\n");
        // Between the tags nothing is filtered or rewritten, not even the cipher list or the
        // credential line. After </ca> the same "up" line is a directive again and goes.
        QTest::newRow("directive names inside a data block are data")
            << lines({QStringLiteral("<ca>"), QStringLiteral("up /bin/sh"), QStringLiteral("  auth-user-pass x"),
                      QStringLiteral("data-ciphers CHACHA20-POLY1305"), QStringLiteral("</ca>"),
                      QStringLiteral("up /bin/sh")})
            << QStringLiteral("<ca>\nup /bin/sh\n  auth-user-pass x\ndata-ciphers CHACHA20-POLY1305\n</ca>\n");
        // Unlike <ca>, this block is filtered line by line, and its tags stay.
        QTest::newRow("a connection block holds directives")
            << lines({QStringLiteral("<connection>"), QStringLiteral("remote a.example 1194"),
                      QStringLiteral("--up /bin/sh"), QStringLiteral("</connection>"), QStringLiteral("nobind")})
            << QStringLiteral("<connection>\nremote a.example 1194\n</connection>\nnobind\n");
        // openvpn reads block content in 255-byte pieces; an end tag starting a later piece ends the block.
        QTest::newRow("end tag hidden in a long data line")
            << lines({QStringLiteral("<ca>"), repeated('A', 255) + QStringLiteral("</ca>"),
                      QStringLiteral("up /bin/sh"), QStringLiteral("</ca>")})
            << QStringLiteral("<ca>\nup /bin/sh\n</ca>\n");
        // The 5 characters of the tag and 250 spaces fill exactly 255, so "up /bin/sh" begins the
        // next piece, after the block has closed. The output keeps the bare end tag and loses the
        // rest of the line.
        QTest::newRow("directive hidden after a long end tag")
            << lines({QStringLiteral("<ca>"), QStringLiteral("AAAA"),
                      QStringLiteral("</ca>") + repeated(' ', 250) + QStringLiteral("up /bin/sh"),
                      QStringLiteral("nobind")})
            << QStringLiteral("<ca>\nAAAA\n</ca>\nnobind\n");
        QTest::newRow("comment after a directive") << QStringLiteral("remote a.example 1194 # up /bin/sh")
                                                   << QStringLiteral("remote a.example 1194 # up /bin/sh\n");
        // Names are matched as whole words, never as prefixes.
        QTest::newRow("a word that only starts like an allowed one")
            << lines({QStringLiteral("clientx"), QStringLiteral("remote-cert-tlsx server"), QStringLiteral("client")})
            << QStringLiteral("client\n");
        // Some of these names are dropped elsewhere when followed by a path; as blocks they carry
        // their own content and read no file. The one-line "peer-fingerprint" stays because its
        // argument is the value itself.
        const QString keys =
            lines({QStringLiteral("<tls-auth>"), QStringLiteral("6acef03f"), QStringLiteral("</tls-auth>"),
                   QStringLiteral("key-direction 1"), QStringLiteral("<crl-verify>"), QStringLiteral("CRL"),
                   QStringLiteral("</crl-verify>"), QStringLiteral("<peer-fingerprint>"), QStringLiteral("AB:CD"),
                   QStringLiteral("</peer-fingerprint>"), QStringLiteral("peer-fingerprint AB:CD")});
        QTest::newRow("keys as inline blocks stay") << keys << keys + QLatin1Char('\n');
        // The argument after the port decides. None, or "auto", stays; a path or "stdin" there
        // makes the line go, as other rows show. For "socks-proxy" a third argument is enough to
        // drop it.
        const QString proxies = lines({QStringLiteral("http-proxy proxy.example 8080"),
                                       QStringLiteral("http-proxy proxy.example 8080 auto basic"),
                                       QStringLiteral("http-proxy-option AGENT Quindle"),
                                       QStringLiteral("socks-proxy proxy.example 1080")});
        QTest::newRow("proxies without credential files stay") << proxies << proxies + QLatin1Char('\n');
        // A data block may sit inside a connection block. Its content is copied, and filtering
        // resumes after </ca>, which is why the "log" line behind it still goes.
        QTest::newRow("a connection block keeps only what is allowed")
            << lines({QStringLiteral("<connection>"), QStringLiteral("remote a.example 1194"),
                      QStringLiteral("socks-proxy proxy.example 1080 /etc/creds"), QStringLiteral("<ca>"),
                      QStringLiteral("CERT"), QStringLiteral("</ca>"), QStringLiteral("log /tmp/x"),
                      QStringLiteral("</connection>")})
            << QStringLiteral("<connection>\nremote a.example 1194\n<ca>\nCERT\n</ca>\n</connection>\n");
        QTest::newRow("a cipher list that would read as another directive")
            << lines({QStringLiteral("data-ciphers A\\ :CHACHA20-POLY1305:B"), QStringLiteral("client")})
            << QStringLiteral("client\n");
    }
    void readsLikeOpenvpn()
    {
        QFETCH(QString, config);
        QFETCH(QString, written);
        QCOMPARE(rewriteOpenvpnConfig(config), written);
    }

    // What goes is named once each, in the order met, never with its arguments; the credential
    // directive is replaced, not dropped, and goes without a word.
    void namesWhatItDrops_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QStringList>("dropped");
        QTest::newRow("nothing to drop") << OpenvpnConfigTest::ordinary() << QStringList();
        // The names are compared after dashes and quotes are removed, so "--up" and "'status'"
        // count as repeats and four dropped lines give two entries.
        QTest::newRow("names in order, each once")
            << lines({QStringLiteral("up /bin/sh"), QStringLiteral("client"), QStringLiteral("status /etc/passwd 1"),
                      QStringLiteral("--up /bin/true"), QStringLiteral("'status' /tmp/s")})
            << QStringList{QStringLiteral("up"), QStringLiteral("status")};
        QTest::newRow("credential directive in both forms")
            << lines({QStringLiteral("auth-user-pass /etc/creds"), QStringLiteral("<auth-user-pass>"),
                      QStringLiteral("alice"), QStringLiteral("</auth-user-pass>")})
            << QStringList();
        // The tag's brackets are not part of the reported name, and the content lines are not
        // reported as directives.
        QTest::newRow("blocks by their name")
            << lines({QStringLiteral("<plugin>"), QStringLiteral("/tmp/evil.so"), QStringLiteral("</plugin>")})
            << QStringList{QStringLiteral("plugin")};
        QTest::newRow("a file argument names the directive only")
            << QStringLiteral("ca /home/alice/secret.pem") << QStringList{QStringLiteral("ca")};
        // An unclosed quote, a line of 307 characters and an empty first word yield no usable
        // name. All three share one placeholder, which appears once like any other entry.
        QTest::newRow("unreadable lines by no name")
            << lines({QStringLiteral("\"up /bin/sh"), QStringLiteral("remote ") + repeated('a', 300),
                      QStringLiteral("'' up /bin/sh")})
            << QStringList{QString(unreadableOpenvpnLine)};
        // The first name is unescaped before it is shown, giving a quote and a space. The escape
        // character becomes U+FFFD so that it cannot steer a terminal, and 60 letters are cut to
        // 48 plus an ellipsis.
        QTest::newRow("control characters and long names shown harmlessly")
            << lines({QStringLiteral("fake\\\"\\ line"), QStringLiteral("x\x1b[2Jy 1"), repeated('n', 60)})
            << QStringList{QStringLiteral("fake\" line"), QStringLiteral("x\uFFFD[2Jy"),
                           repeated('n', 48) + QStringLiteral("…")};
    }
    void namesWhatItDrops()
    {
        QFETCH(QString, config);
        QFETCH(QStringList, dropped);
        const OpenvpnRewrite rewrite = rewriteOpenvpnConfigReporting(config);
        QCOMPARE(rewrite.dropped, dropped);
        // Both entry points must write the same text; otherwise the tables above, which test the
        // plain one, would say nothing about the reporting one.
        QCOMPARE(rewrite.config, rewriteOpenvpnConfig(config));
    }
};

// Runs the tests without a GUI application, so no display is needed. The include after it brings
// in the meta-object code, required because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_GUILESS_MAIN(OpenvpnConfigTest)
#include "tst_openvpnconfig.moc"
