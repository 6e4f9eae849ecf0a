// Windows' own tools are started by their full path in the system folder, so that a program of the
// same name in the current folder, which Windows searches first for a bare name, is never the one
// that runs. Under Wine this is Windows' own process start.

#include "FakeProgramFolder.h"
#include "TestSupport.h"

#include "core/Program.h"
#include "platform/SystemProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace quindle;
using namespace quindle::test;
using namespace Qt::StringLiterals;

namespace {

bool onWindows()
{
#if defined(Q_OS_WIN)
    return true;
#else
    return false;
#endif
}

// Puts the current folder back when it goes.
class CurrentFolder {
public:
    explicit CurrentFolder(const QString& folder)
        : _previous(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ~CurrentFolder() { QDir::setCurrent(_previous); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    QString _previous;
};

} // namespace

class SystemProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namesTheProgramInTheSystemFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("below");
        QTest::newRow("netsh") << u"netsh"_s << u"netsh.exe"_s;
        QTest::newRow("route") << u"route"_s << u"route.exe"_s;
        QTest::newRow("taskkill") << u"taskkill"_s << u"taskkill.exe"_s;
        QTest::newRow("pnputil") << u"pnputil"_s << u"pnputil.exe"_s;
        QTest::newRow("powershell") << u"powershell"_s << u"WindowsPowerShell/v1.0/powershell.exe"_s;
    }
    void namesTheProgramInTheSystemFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, below);
        const QString folder = QDir::temp().filePath(u"system"_s);
        const SystemFolderOverride system(folder);
        QCOMPARE(systemFolder(), folder);
        QCOMPARE(systemProgram(name), QDir::toNativeSeparators(folder + u'/' + below));
    }

    void withoutAnOverrideFollowsTheSystem()
    {
        if (onWindows()) {
            // Both Wine's system folder and Windows' hold these (Wine has no route.exe).
            QVERIFY(QFileInfo(systemFolder()).isDir());
            for (const QString& name : {u"netsh"_s, u"taskkill"_s, u"powershell"_s})
                QVERIFY2(QFileInfo(systemProgram(name)).isFile(), qPrintable(systemProgram(name)));
        } else {
            // Linux has no system folder of that kind: the bare name, found on PATH.
            QCOMPARE(systemFolder(), QString());
            QCOMPARE(systemProgram(u"netsh"_s), u"netsh"_s);
        }
    }

    // A netsh.exe in the current folder and one in the system folder: only the system folder's runs.
    void startsFromTheSystemFolderNotTheCurrentOne()
    {
        FakeProgramFolder fakes;
        const QString systemCopy = fakes.install(u"system/netsh.exe"_s);
        const QString currentCopy = fakes.install(u"current/netsh.exe"_s);
        // Each copy logs beside itself, so the log says which one ran.
        qunsetenv("QUINDLE_FAKE_DIR");
        const SystemFolderOverride system(QFileInfo(systemCopy).absolutePath());
        const CurrentFolder current(QFileInfo(currentCopy).absolutePath());

        const ProgramResult result = await(runProgram(ProgramCall{
            .program = systemProgram(u"netsh"_s),
            .arguments = {u"interface"_s, u"show"_s, u"interface"_s},
            .timeLimit = std::chrono::seconds(20),
        }));
        QCOMPARE(result.exitCode, 0);
        QVERIFY(QFileInfo::exists(QDir(fakes.path()).filePath(u"system/calls.log"_s)));
        QVERIFY(!QFileInfo::exists(QDir(fakes.path()).filePath(u"current/calls.log"_s)));
    }
};

QTEST_GUILESS_MAIN(SystemProgramTest)
#include "tst_systemprogram.moc"
