#include "core/ByteSpool.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace quindle;

namespace {

constexpr char spoolAndWaitArgument[] = "--spool-and-wait";

QByteArray filled(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

} // namespace

class ByteSpoolTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keptBytesReadBack_data()
    {
        QTest::addColumn<QList<QByteArray>>("texts");
        QTest::newRow("one") << QList<QByteArray>{QByteArrayLiteral("client\ndev tun\n")};
        QTest::newRow("empty among others") << QList<QByteArray>{"a", {}, "bc"};
        QTest::newRow("zero bytes inside") << QList<QByteArray>{QByteArray("x\0y", 3), QByteArray(5, '\0')};
        QTest::newRow("a megabyte between small ones")
            << QList<QByteArray>{"first", filled(1 << 20, 'a'), "last", filled(4000, 'q')};
    }

    // Each value gives back its own bytes whatever was kept after it and in whatever order they are
    // read, and equals the same bytes held in memory.
    void keptBytesReadBack()
    {
        QFETCH(QList<QByteArray>, texts);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        ByteSpool spool(folder.path());
        std::vector<SpooledBytes> kept;
        for (const QByteArray& text : texts)
            kept.push_back(spool.keep(text));
        for (qsizetype i = texts.size() - 1; i >= 0; --i) {
            const SpooledBytes& value = kept[std::size_t(i)];
            QCOMPARE(value.isSpooled(), !texts[i].isEmpty());
            QCOMPARE(value.size(), texts[i].size());
            QCOMPARE(value.bytes(), texts[i]);
            QVERIFY(value == SpooledBytes(texts[i]));
        }
        // A copy reads the same file, also after more was kept.
        const SpooledBytes copy = kept.front();
        spool.keep("more");
        QCOMPARE(copy.bytes(), texts.front());
    }

    // The file stays while any value needs it, even once the spool is gone, and is never left behind.
    void fileGoesWithTheLastValue()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const auto entries = [&folder] { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); };
        auto spool = std::make_unique<ByteSpool>(folder.path());
        auto value = std::make_unique<SpooledBytes>(spool->keep("remote node1.example.net 1194\n"));
        QVERIFY(value->isSpooled());
#if !defined(Q_OS_WIN)
        // Nameless from the start.
        QCOMPARE(entries(), QStringList());
#endif
        spool.reset();
        QCOMPARE(value->bytes(), QByteArrayLiteral("remote node1.example.net 1194\n"));
        value.reset();
        QCOMPARE(entries(), QStringList());
    }

    // A process ended outright, with its values alive, leaves no copy of what it kept.
    void nothingOutlivesAProcessEndedOutright()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(spoolAndWaitArgument), folder.path()});
        QVERIFY(child.waitForStarted());
        const auto ended = qScopeGuard([&child] {
            child.kill();
            child.waitForFinished();
        });
        QVERIFY2(child.waitForReadyRead(10000), child.readAllStandardError().constData());
        // Windows' C runtime writes the line's end as CR LF.
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArrayLiteral("spooled"));
        child.kill();
        QVERIFY(child.waitForFinished());
        QTRY_COMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Without a usable folder the bytes stay in memory rather than being lost.
    void withoutAFolderBytesStayInMemory()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        ByteSpool spool(folder.filePath(QStringLiteral("missing/deeper")));
        const SpooledBytes first = spool.keep("first");
        const SpooledBytes second = spool.keep("second");
        QVERIFY(!first.isSpooled() && !second.isSpooled());
        QCOMPARE(first.bytes(), QByteArrayLiteral("first"));
        QCOMPARE(second.bytes(), QByteArrayLiteral("second"));
    }
};

// The child of nothingOutlivesAProcessEndedOutright: spools into the folder it is given, says so,
// and waits to be ended.
int spoolAndWait(const QString& folder)
{
    ByteSpool spool(folder);
    const SpooledBytes kept = spool.keep("<key>\nnot for the next process\n</key>\n");
    std::fputs(kept.isSpooled() ? "spooled\n" : "in memory\n", stdout);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::minutes(2));
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], spoolAndWaitArgument) == 0)
        return spoolAndWait(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    ByteSpoolTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_bytespool.moc"
