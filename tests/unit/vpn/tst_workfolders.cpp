#include "DriverSandbox.h"
#include "FakeProgramFolder.h"
#include "TestSupport.h"
#include "core/Failure.h"
#include "vpn/WorkFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

using namespace quindle;
using namespace quindle::test;
using namespace std::chrono_literals;

namespace {

const QString clientProgram = QStringLiteral(QUINDLE_WORKFOLDER_CLIENT);

// Asks for the temporary path on each call, so it follows the environment in force at that moment.
// Entries come back sorted by name, not by age, so callers can't tell from the position which
// folder is newer.
QStringList workFolders()
{
    const QStringList patterns{openvpnWorkFolderPrefix + QLatin1Char('*'), singboxWorkFolderPrefix + QLatin1Char('*')};
    QStringList paths;
    const QDir temp(QDir::tempPath());
    for (const QString& name : temp.entryList(patterns, QDir::Dirs | QDir::NoDotAndDotDot))
        paths.append(temp.filePath(name));
    return paths;
}

bool writeFile(const QString& path)
{
    QFile file(path);
    // The write counts only if all 7 bytes are accepted: six letters and the newline. A failed
    // open skips the write.
    return file.open(QIODevice::WriteOnly) && file.write("secret\n") == 7;
}

} // namespace

// The per-connection folders hold the VPN password and keys. A client killed outright cannot remove
// its own; the next client to start removes every folder whose process is gone, and nothing else.
class WorkFoldersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aKilledClientsFolderGoesAtTheNextStart_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("secretFile");
        QTest::newRow("openvpn") << QStringLiteral("openvpn") << QStringLiteral("auth.txt");
        QTest::newRow("stealth") << QStringLiteral("stealth") << QStringLiteral("config.json");
    }
    void aKilledClientsFolderGoesAtTheNextStart()
    {
        QFETCH(QString, driver);
        QFETCH(QString, secretFile);
        FakeProgramFolder fakes;
        const QString app = QDir(fakes.path()).filePath(QStringLiteral("app"));
        // The clients run on this system's own profile: its locks, its temporary folder, its programs.
        DriverSandbox sandbox(nativePlatformProfile(), app);
        const bool windows = nativePlatformProfile() == PlatformProfile::Windows;
        const QString suffix = windows ? QStringLiteral(".exe") : QString();
        fakes.install(QStringLiteral("app/openvpn/openvpn") + suffix);
        fakes.install(QStringLiteral("app/singbox/sing-box") + suffix);
        const QByteArray tunnelUp = R"({"runs":[{"steps":[{"out":"Initialization Sequence Completed"},)"
                                    R"({"waitForever":true}]}]})";
        fakes.script(QStringLiteral("openvpn") + suffix, tunnelUp);
        fakes.script(QStringLiteral("sing-box") + suffix, tunnelUp);
        if (windows) {
            // What the drivers ask of Windows on the way up: the adapter is there already.
            fakes.install(QStringLiteral("app/openvpn/tapctl.exe"));
            fakes.installSystemPrograms({QStringLiteral("pnputil"), QStringLiteral("netsh"), QStringLiteral("route"),
                                         QStringLiteral("taskkill")});
            fakes.script(QStringLiteral("tapctl.exe"),
                         R"({"runs":[{"steps":[{"out":"tapctl: Adapter 'QuindleDco' already exists"},{"exit":1}]}]})");
        }

        QProcess killed;
        QVERIFY(connectClient(killed, driver, app));
        const QStringList killedFolders = workFolders();
        QCOMPARE(killedFolders.size(), 1);
        const QString killedFolder = killedFolders.first();
        QProcess live;
        QVERIFY(connectClient(live, driver, app));
        QStringList liveFolders = workFolders();
        liveFolders.removeOne(killedFolder);
        QCOMPARE(liveFolders.size(), 1);
        const QString liveFolder = liveFolders.first();

        killed.kill();
        QVERIFY(killed.waitForFinished(10'000));
        // Nothing of the killed client could run: its secrets are still there.
        QVERIFY(QFileInfo::exists(QDir(killedFolder).filePath(secretFile)));

        QProcess next;
        next.start(clientProgram, {QStringLiteral("start")});
        QVERIFY(next.waitForFinished(30'000));
        QCOMPARE(next.readAllStandardOutput().trimmed(), QByteArray("started"));
        QVERIFY2(!QFileInfo::exists(killedFolder), qPrintable(killedFolder));
        QVERIFY2(QFileInfo::exists(QDir(liveFolder).filePath(secretFile)), "a running client's folder stays");

        live.kill();
        QVERIFY(live.waitForFinished(10'000));
        QCOMPARE(removeAbandonedWorkFolders(), QStringList{liveFolder});
        QCOMPARE(workFolders(), QStringList());
    }

    void onlyAbandonedFoldersGo()
    {
        FakeProgramFolder fakes;
        DriverSandbox sandbox(PlatformProfile::Posix, fakes.path());
        const QDir temp(QDir::tempPath());

        std::unique_ptr<WorkFolder> ours = WorkFolder::create(openvpnWorkFolderPrefix);
        QVERIFY(writeFile(ours->filePath(QStringLiteral("auth.txt"))));
        QVERIFY(temp.mkdir(QStringLiteral("quindle_singbox_unlocked")));
        const QString unlocked = temp.filePath(QStringLiteral("quindle_singbox_unlocked"));
        QVERIFY(writeFile(QDir(unlocked).filePath(QStringLiteral("config.json"))));
        // Links and plain files that look like work folders are not ours to remove, nor what they lead to.
        QTemporaryDir elsewhere;
        QVERIFY(writeFile(QDir(elsewhere.path()).filePath(QStringLiteral("keep.txt"))));
#if !defined(Q_OS_WIN)
        // Windows' links of this kind are shortcut files, which the plain file stands for there.
        QVERIFY(QFile::link(elsewhere.path(), temp.filePath(QStringLiteral("quindle_ovpn_link"))));
#endif
        QVERIFY(writeFile(temp.filePath(QStringLiteral("quindle_ovpn_file"))));

        // A folder without a lock may be one another client has only just made.
        QCOMPARE(removeAbandonedWorkFolders(), QStringList());
        QVERIFY(QFileInfo::exists(unlocked));
        QVERIFY(QFileInfo::exists(ours->filePath(QStringLiteral("auth.txt"))));

        QCOMPARE(removeAbandonedWorkFolders({.locklessGrace = 0ms}), QStringList{unlocked});
        QVERIFY(QFileInfo::exists(ours->filePath(QStringLiteral("auth.txt"))));
        QVERIFY(QFileInfo::exists(QDir(elsewhere.path()).filePath(QStringLiteral("keep.txt"))));
#if !defined(Q_OS_WIN)
        QVERIFY(QFileInfo(temp.filePath(QStringLiteral("quindle_ovpn_link"))).isSymLink());
#endif
        QVERIFY(QFileInfo::exists(temp.filePath(QStringLiteral("quindle_ovpn_file"))));

        // The user's only, and gone with its contents when done.
        QVERIFY(onlyTheUserMayAccess(ours->path()));
        const QString oursPath = ours->path();
        ours.reset();
        QVERIFY(!QFileInfo::exists(oursPath));
    }

    // The files hold the VPN password and keys: the user's alone before a byte is in them, and never
    // written through a name someone else has put there first.
    void writesPrivateFiles()
    {
        std::unique_ptr<WorkFolder> folder = WorkFolder::create(openvpnWorkFolderPrefix);
#if defined(Q_OS_WIN)
        folder->writePrivateFile(QStringLiteral("auth.txt"), "alice\nsecret\n");
#else
        // A umask that lets everyone read must not widen a secret's permissions.
        const mode_t previousMask = ::umask(0);
        folder->writePrivateFile(QStringLiteral("auth.txt"), "alice\nsecret\n");
        ::umask(previousMask);
#endif
        const QString written = folder->filePath(QStringLiteral("auth.txt"));
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("alice\nsecret\n"));
#if defined(Q_OS_WIN)
        QVERIFY(onlyTheUserMayAccess(written));
#else
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(written).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
#endif

        const QString planted = folder->filePath(QStringLiteral("planted"));
        QTemporaryDir elsewhere;
        const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("target"));
        QVERIFY(QFile::link(target, planted));
        QVERIFY_THROWS_EXCEPTION(Failure, folder->writePrivateFile(QStringLiteral("planted"), "secret"));
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY_THROWS_EXCEPTION(Failure, folder->writePrivateFile(QStringLiteral("auth.txt"), "other"));
        QVERIFY(file.seek(0));
        QCOMPARE(file.readAll(), QByteArray("alice\nsecret\n"));
    }

private:
    // Starts a client that brings a tunnel up through `driver` and waits until it says so.
    bool connectClient(QProcess& client, const QString& driver, const QString& app)
    {
        client.start(clientProgram, {driver, app, systemFolder()});
        if (!client.waitForStarted(10'000))
            return false;
        QByteArray said;
        while (!said.contains("connected")) {
            if (!client.waitForReadyRead(30'000)) {
                qWarning("client said: %s %s", said.constData(), client.readAllStandardError().constData());
                return false;
            }
            said += client.readAllStandardOutput();
        }
        return true;
    }
};

QTEST_GUILESS_MAIN(WorkFoldersTest)
#include "tst_workfolders.moc"
