#include "core/ScopedOverride.h"

#include <QString>
#include <QTest>

#include <memory>
#include <vector>

using namespace quindle;

class ScopedOverrideTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void overridesNestAndUnwind_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::newRow("one") << QStringList{QStringLiteral("a")};
        QTest::newRow("nested") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        QTest::newRow("the same value again") << QStringList{QStringLiteral("a"), QStringLiteral("a")};
    }

    void overridesNestAndUnwind()
    {
        QFETCH(QStringList, values);
        QString seam = QStringLiteral("original");
        std::vector<std::unique_ptr<ScopedOverride<QString>>> overrides;
        for (const QString& value : values) {
            overrides.push_back(std::make_unique<ScopedOverride<QString>>(seam, value));
            QCOMPARE(seam, value);
        }
        // Each going puts back what was there when it came.
        for (qsizetype level = values.size() - 1; level >= 0; --level) {
            overrides.pop_back();
            QCOMPARE(seam, level > 0 ? values.at(level - 1) : QStringLiteral("original"));
        }
    }
};

QTEST_GUILESS_MAIN(ScopedOverrideTest)
#include "tst_scopedoverride.moc"
