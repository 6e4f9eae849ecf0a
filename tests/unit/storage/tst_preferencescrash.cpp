#include "storage/PreferenceKeys.h"
#include "storage/PreferenceStore.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <chrono>

using namespace quindle;
using namespace std::chrono_literals;

namespace {

const QString writerProgram = QStringLiteral(QUINDLE_PREFERENCES_WRITER);

struct CrashTimings {
    // How often the writer is killed, and the longest it runs before that.
    int kills = 60;
    std::chrono::microseconds longestRun{30'000};
};

// Which step of the writer's sequence the file holds: 2n once document n's list is written, 2n + 1
// once its selection is; nothing when the file is not a whole document of the sequence.
std::optional<qint64> stepOf(const QByteArray& bytes)
{
    PreferenceDocument document;
    try {
        document = PreferenceDocument::parse(bytes, QStringLiteral("preferences.json"));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const QStringList favourites = document.read<QStringList>(prefs::favoriteServers).value_or(QStringList());
    const std::optional<QString> last = document.read<QString>(prefs::lastSelectedServer);
    if (favourites.size() != 400 || (last && !last->startsWith(QLatin1String("server-"))))
        return std::nullopt;
    // The first document has its list and no selection yet.
    const qint64 selected = last ? last->mid(7).toLongLong() : -1;
    const qint64 listed = favourites.first().section(QLatin1Char('-'), 1, 1).toLongLong();
    for (int i = 0; i < favourites.size(); ++i)
        if (favourites.at(i) != QStringLiteral("fav-%1-%2.example.net").arg(listed).arg(i))
            return std::nullopt;
    if (listed == selected)
        return 2 * selected + 1;
    if (listed == selected + 1)
        return 2 * listed;
    return std::nullopt;
}

QByteArray fileBytes()
{
    QFile file(PreferenceStore::instance().filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A client killed while it rewrites its preferences leaves the file as it was before that write or as
// it is after it, whole either way: never half a document, never one it did not write.
class PreferencesCrashTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The writer's name, so that both read the same file.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("preferences_writer")); }

    void aKillMidWriteLeavesAWholeDocument()
    {
        const CrashTimings timings;
        QFile::remove(PreferenceStore::instance().filePath());
        qint64 reached = -1;
        for (int kill = 0; kill < timings.kills; ++kill) {
            QProcess writer;
            writer.start(writerProgram);
            QVERIFY(writer.waitForReadyRead(10'000));
            // Windows' C runtime writes the line's end as "\r\n".
            QCOMPARE(writer.readAllStandardOutput().trimmed(), QByteArray("writing"));
            QThread::usleep(QRandomGenerator::global()->bounded(qint64(timings.longestRun.count())));
            writer.kill();
            QVERIFY(writer.waitForFinished(10'000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

            const QByteArray bytes = fileBytes();
            const std::optional<qint64> step = stepOf(bytes);
            QVERIFY2(step, bytes.left(200).constData());
            // The writer carries on from the file it finds, so the sequence never goes back.
            QVERIFY(*step >= reached);
            reached = *step;
        }
        // Every run wrote a document of its own before it was killed, so the sequence went on.
        QVERIFY2(reached >= 2 * timings.kills - 1, qPrintable(QString::number(reached)));
    }
};

QTEST_GUILESS_MAIN(PreferencesCrashTest)
#include "tst_preferencescrash.moc"
