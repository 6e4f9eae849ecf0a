#include "AccountFixture.h"
#include "TestSupport.h"
#include "account/BrowserLauncher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;
using test::text;

namespace {

// An opener played by the shell: the script runs with the address as $0, as xdg-open would get it.
OpenerBrowserLauncher shellOpener(const QString& script, std::chrono::milliseconds settle = 2s)
{
    return OpenerBrowserLauncher(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, OpenerTimings{settle});
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QUrl
    address(QStringLiteral("http://127.0.0.1:47800/auth?redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcallback&a=b c"));

} // namespace

class BrowserLauncherTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What the opener's end says about the browser.
    void openerOutcomeDecides_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("opened");
        QTest::newRow("handed to a running browser") << text("exit 0") << true;
        // xdg-open's own code when the browser it ran failed, as Chromium does when run as root.
        QTest::newRow("browser exited at once with an error") << text("echo refused >&2; exit 4") << false;
        QTest::newRow("no handler for the address") << text("exit 3") << false;
        QTest::newRow("opener killed") << text("kill -9 $$") << false;
    }

    void openerOutcomeDecides()
    {
        QFETCH(QString, script);
        QFETCH(bool, opened);
        OpenerBrowserLauncher launcher = shellOpener(script);
        QCOMPARE(test::await(launcher.open(address)), opened);
    }

    void missingOpenerIsAFailure()
    {
        OpenerBrowserLauncher launcher(QStringLiteral("/nonexistent/xdg-open"));
        QVERIFY(!test::await(launcher.open(address)));
    }

    // The address arrives whole, as one argument, with nothing in between read by a shell.
    void addressIsOneArgument()
    {
        QTemporaryDir dir;
        const QString seen = dir.filePath(QStringLiteral("seen"));
        OpenerBrowserLauncher launcher = shellOpener(QStringLiteral("printf %s \"$0\" > '%1'").arg(seen));
        QVERIFY(test::await(launcher.open(address)));
        QCOMPARE(QString::fromUtf8(contents(seen)), address.toString(QUrl::FullyEncoded));
    }

    // A browser that stays in the opener's foreground is open: the launcher answers without waiting
    // for it, and leaves it running.
    void browserInFrontIsOpenAndKeepsRunning()
    {
        QTemporaryDir dir;
        const QString closed = dir.filePath(QStringLiteral("closed"));
        OpenerBrowserLauncher launcher = shellOpener(QStringLiteral("sleep 0.5; echo bye > '%1'").arg(closed), 50ms);
        QVERIFY(test::await(launcher.open(address)));
        QVERIFY(!QFile::exists(closed));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(closed), 5'000);
    }
};

QTEST_GUILESS_MAIN(BrowserLauncherTest)
#include "tst_browserlauncher.moc"
