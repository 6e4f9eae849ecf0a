#include "FuzzTarget.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace quindle;

namespace {
const QString fuzzFolder = QStringLiteral(QUINDLE_FUZZ_DIR);
}

// Every seed of the fuzz corpus and every input that ever broke a target, run through the same entry
// points the fuzzer uses: a regression ends this test the way it ended the fuzzer.
class FuzzReplayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replaysEveryKeptInput_data()
    {
        QTest::addColumn<QString>("target");
        for (const fuzz::Target& target : fuzz::targets())
            QTest::newRow(qPrintable(target.name)) << target.name;
    }
    void replaysEveryKeptInput()
    {
        QFETCH(QString, target);
        const auto found = std::find_if(fuzz::targets().cbegin(), fuzz::targets().cend(),
                                        [&](const fuzz::Target& each) { return each.name == target; });
        QVERIFY(found != fuzz::targets().cend());
        int seeds = 0;
        for (const QString& kind : {QStringLiteral("corpus"), QStringLiteral("crashes")}) {
            const QDir folder(QDir(fuzzFolder).filePath(kind + QLatin1Char('/') + target));
            for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
                QFile file(folder.filePath(name));
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
                const QByteArray bytes = file.readAll();
                fuzz::setCurrentInput(file.fileName());
                found->entry(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
                seeds += kind == QLatin1String("corpus") ? 1 : 0;
            }
        }
        fuzz::setCurrentInput({});
        QVERIFY2(seeds > 0, "every target has a seed corpus");
    }
};

QTEST_GUILESS_MAIN(FuzzReplayTest)
#include "tst_fuzzreplay.moc"
