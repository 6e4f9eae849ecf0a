#include "TestSupport.h"
#include "core/Program.h"
#include "vpn/OpenvpnConfigRewrite.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;

namespace {

// What openvpn prints when it obeys "show-ciphers", a directive that acts while the file is read.
const QByteArray obeyed = "The following ciphers and cipher modes are available";

} // namespace

// The configuration rewrite checked against the real openvpn's reading of a file: each hostile file
// makes openvpn obey a directive the rewrite must remove, and the rewritten file must not.
class OpenvpnParserTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        _openvpn = QStandardPaths::findExecutable(QStringLiteral("openvpn"));
        if (_openvpn.isEmpty())
            _openvpn = QStandardPaths::findExecutable(QStringLiteral("openvpn"), {QStringLiteral("/usr/sbin")});
        if (_openvpn.isEmpty())
            QSKIP("openvpn is not installed");
        QVERIFY(_folder.isValid());
    }

    void rewriteDisarmsWhatOpenvpnWouldObey_data()
    {
        QTest::addColumn<QByteArray>("hostile");
        const QByteArray directive = "show-ciphers";
        QTest::newRow("plain") << directive + '\n';
        QTest::newRow("leading dashes") << "--" + directive + '\n';
        QTest::newRow("double quoted") << '"' + directive + "\"\n";
        QTest::newRow("single quoted") << '\'' + directive + "'\n";
        QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + directive + '\n';
        QTest::newRow("escaped space before") << "\\ " + directive + '\n';
        QTest::newRow("behind setenv opt") << "setenv opt " + directive + '\n';
        QTest::newRow("carriage return") << directive + "\r\n";
        QTest::newRow("NUL after") << directive + QByteArray("\0junk\n", 6);
        QTest::newRow("end tag hidden in a long data line")
            << "<ca>\n" + QByteArray(255, 'A') + "</ca>\n" + directive + '\n';
        QTest::newRow("directive after a long end tag")
            << "<ca>\nAAAA\n</ca>" + QByteArray(250, ' ') + directive + '\n';
    }
    void rewriteDisarmsWhatOpenvpnWouldObey()
    {
        QFETCH(QByteArray, hostile);
        QVERIFY2(readBy(hostile).contains(obeyed), "openvpn obeys the hostile file");
        const QByteArray rewritten = rewriteOpenvpnConfig(QString::fromUtf8(hostile)).toUtf8();
        const QByteArray output = readBy(rewritten);
        QVERIFY2(!output.contains(obeyed), output.constData());
    }

private:
    // openvpn's output for a configuration file; it stops at the first error or after obeying.
    QByteArray readBy(const QByteArray& config)
    {
        const QString path = _folder.filePath(QStringLiteral("config.ovpn"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config) != config.size())
            return "could not write the file";
        file.close();
        const ProgramResult result =
            test::await(runProgram({_openvpn, {QStringLiteral("--config"), path}, 20s, _folder.path()}));
        return result.standardOutput + result.standardError;
    }

    QString _openvpn;
    QTemporaryDir _folder;
};

QTEST_GUILESS_MAIN(OpenvpnParserTest)
#include "tst_openvpnparser.moc"
