#include "TestSupport.h"
#include "storage/KeychainSecretBackend.h"
#include "storage/SecureCredentialsStore.h"

#include <QTest>

using namespace quindle;
using test::await;

// Runs against the session's real Secret Service (see with-keyring.sh).
class KeychainTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip()
    {
        auto backend = std::make_shared<KeychainSecretBackend>(QStringLiteral("Quindle-test"));
        SecureCredentialsStore store(backend);
        await(store.writeSanctumToken(QStringLiteral("token-Ünïcode-1")));
        QCOMPARE(await(store.readSanctumToken()), QStringLiteral("token-Ünïcode-1"));
        await(store.deleteSanctumToken());
        QVERIFY(!await(store.readSanctumToken()));
        // Deleting what is not there is not an error.
        await(store.deleteSanctumToken());
    }

    void jobsStartedTogetherRunOneAfterAnother()
    {
        auto backend = std::make_shared<KeychainSecretBackend>(QStringLiteral("Quindle-test"));
        SecureCredentialsStore store(backend);
        // Started without awaiting: the store must queue them rather than run them side by side.
        auto first = store.writeVlessUuid(QStringLiteral("u-1"));
        auto second = store.writeHysteria2Password(QStringLiteral("h-2"));
        auto third = store.writeVlessUuid(QStringLiteral("u-3"));
        await(std::move(first));
        await(std::move(second));
        await(std::move(third));
        const StealthCredentials read = await(store.readStealthCredentials());
        QCOMPARE(read.vlessUuid, QStringLiteral("u-3"));
        QCOMPARE(read.hysteria2Password, QStringLiteral("h-2"));
        await(store.clearAll());
        QVERIFY(!await(store.readVlessUuid()));
    }
};

QTEST_GUILESS_MAIN(KeychainTest)
#include "tst_keychain.moc"
