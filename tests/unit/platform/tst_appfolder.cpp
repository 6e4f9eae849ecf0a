// Paths of the programs beside the client: joined with the system's separator, from the executable's
// own folder, and usable as they are by the file functions and to start a program, arguments and all.
// Under Wine this is Windows' own path handling and command-line quoting.

#include "FakeProgramFolder.h"

#include "platform/AppFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using namespace quindle;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(quindle::PlatformProfile)

namespace {

const QString programName =
    nativePlatformProfile() == PlatformProfile::Windows ? QStringLiteral("openvpn.exe") : QStringLiteral("openvpn");

} // namespace

class AppFolderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void joinsWithTheProfilesSeparator_data()
    {
        QTest::addColumn<PlatformProfile>("profile");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("joined");
        const auto windows = PlatformProfile::Windows;
        const auto posix = PlatformProfile::Posix;
        QTest::newRow("windows") << windows << QStringList{u"C:\\Quindle"_s, u"openvpn"_s, u"openvpn.exe"_s}
                                 << u"C:\\Quindle\\openvpn\\openvpn.exe"_s;
        QTest::newRow("posix") << posix << QStringList{u"/opt/quindle"_s, u"openvpn"_s, u"openvpn"_s}
                               << u"/opt/quindle/openvpn/openvpn"_s;
        QTest::newRow("windows, folder ending in its separator")
            << windows << QStringList{u"C:\\"_s, u"Quindle"_s} << u"C:\\Quindle"_s;
        QTest::newRow("posix, root") << posix << QStringList{u"/"_s, u"tmp"_s} << u"/tmp"_s;
        QTest::newRow("empty parts left out")
            << windows << QStringList{u""_s, u"C:\\Quindle"_s, u""_s, u"singbox"_s} << u"C:\\Quindle\\singbox"_s;
        QTest::newRow("spaces kept") << windows << QStringList{u"C:\\Program Files\\Quindle"_s, u"sing box"_s}
                                     << u"C:\\Program Files\\Quindle\\sing box"_s;
        QTest::newRow("nothing") << posix << QStringList{} << u""_s;
    }
    void joinsWithTheProfilesSeparator()
    {
        QFETCH(PlatformProfile, profile);
        QFETCH(QStringList, parts);
        QFETCH(QString, joined);
        QCOMPARE(joinPath(parts, profile), joined);
    }

    // Without a chosen profile the client follows the system it runs on, and a path it joins is one
    // this system's file functions take as it is.
    void followsTheSystemItRunsOn()
    {
#ifdef Q_OS_WIN
        QCOMPARE(platformProfile(), PlatformProfile::Windows);
        QCOMPARE(joinPath({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a\\b"));
#else
        QCOMPARE(platformProfile(), PlatformProfile::Posix);
        QCOMPARE(joinPath({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("a/b"));
#endif
        const QString joined = joinPath({QStringLiteral("C:\\Quindle"), QStringLiteral("x")});
        QCOMPARE(hostPath(joined), joined);
    }

    void applicationFolderIsTheExecutables()
    {
        QCOMPARE(applicationFolder(), QCoreApplication::applicationDirPath());
        const QString self =
            joinPath({applicationFolder(), QFileInfo(QCoreApplication::applicationFilePath()).fileName()});
        QVERIFY2(QFileInfo(self).isFile(), qPrintable(self));
        QCOMPARE(QFileInfo(self).canonicalFilePath(),
                 QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        {
            const ApplicationFolderOverride chosen(QStringLiteral("elsewhere"));
            QCOMPARE(applicationFolder(), QStringLiteral("elsewhere"));
        }
        QCOMPARE(applicationFolder(), QCoreApplication::applicationDirPath());
    }

    void programBesideTheClientStarts_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("plain") << QStringList{u"--config"_s, u"client.ovpn"_s};
        QTest::newRow("spaces") << QStringList{u"--config"_s, u"C:\\Program Files\\Quindle\\work dir\\client.ovpn"_s};
        QTest::newRow("quotes") << QStringList{u"--auth-user-pass"_s, u"say \"hi\""_s, u"'single'"_s};
        QTest::newRow("backslashes before a quote") << QStringList{u"C:\\dir\\"_s, u"a\\\\\"b"_s, u"end\\"_s};
        QTest::newRow("empty argument") << QStringList{u"--up"_s, u""_s, u"--down"_s};
    }
    // A helper program in a folder of the client's, reached through a joined path in a folder with a
    // space in its name, gets exactly the arguments it was given.
    void programBesideTheClientStarts()
    {
        QFETCH(QStringList, arguments);
        test::FakeProgramFolder fakes;
        fakes.install(QStringLiteral("Quindle Client/openvpn/") + programName);
        const ApplicationFolderOverride folder(QDir(fakes.path()).filePath(QStringLiteral("Quindle Client")));
        const QString program = joinPath({applicationFolder(), QStringLiteral("openvpn"), programName});
        QVERIFY2(QFileInfo(hostPath(program)).isFile(), qPrintable(program));

        QProcess process;
        process.start(hostPath(program), arguments);
        QVERIFY2(process.waitForFinished(30'000), qPrintable(process.errorString()));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(fakes.argumentsOf(programName), QList<QStringList>{arguments});
    }
};

QTEST_GUILESS_MAIN(AppFolderTest)
#include "tst_appfolder.moc"
