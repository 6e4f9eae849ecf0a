/*
 * Checks the VPN transport that warm() takes from the saved preferences and the navigation index
 * that a container hands out.
 */
#include "TestSupport.h"
#include "app/ProcessValues.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"

#include <QFile>
#include <QTest>

using namespace quindle;
using test::await;

class ProcessValuesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void warmTakesTheSavedTransport_data()
    {
        QTest::addColumn<QString>("saved"); // null: never saved
        QTest::addColumn<QString>("transport");
        QTest::newRow("vless") << QStringLiteral("vless") << QStringLiteral("vless");
        // Empty but non-null text is saved, unlike the null in the next row, and both leave ikev2
        // in place.
        QTest::newRow("empty text keeps the current one") << QStringLiteral("") << QStringLiteral("ikev2");
        QTest::newRow("never saved") << QString() << QStringLiteral("ikev2");
    }
    void warmTakesTheSavedTransport()
    {
        QFETCH(QString, saved);
        QFETCH(QString, transport);
        QFile::remove(PreferenceStore::instance().filePath());
        PreferenceStore::instance().unload();
        if (!saved.isNull())
            await(PreferencesManager().saveVpnTransport(saved));
        // Unloading after the save drops what the store holds in memory, so warm() has to read the
        // value back from the file.
        PreferenceStore::instance().unload();
        WindowsVpnConfig::transport = QStringLiteral("ikev2");
        await(WindowsVpnConfig::warm());
        QCOMPARE(WindowsVpnConfig::transport, transport);
    }

    void navIndexStartsAtTheDashboardAndNotifies()
    {
        ProviderContainer container;
        auto nav = container.read(navIndexProvider);
        QCOMPARE(nav->state(), 0);
        QList<int> seen;
        nav->addListener([&](int, int next) { seen << next; });
        nav->set(1);
        // A second read must reach the same state, or it would show 0 again.
        QCOMPARE(container.read(navIndexProvider)->state(), 1);
        QCOMPARE(seen, QList<int>{1});
    }
};

QTEST_GUILESS_MAIN(ProcessValuesTest)
#include "tst_processvalues.moc"
