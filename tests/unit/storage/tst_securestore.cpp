/*
 * Runs SecureCredentialsStore over an in-memory backend, so that the tests can see the raw keys
 * and values beneath the store's own readers. QTest calls init() before every test function and
 * data row, which gives each a fresh backend. store() wraps that backend, so a value written
 * through the store can be looked up in backend->values, and one planted there can be read through
 * the store. The store's operations are asynchronous, and await() brings one to its end before the
 * next step begins.
 */
#include "TestSupport.h"
#include "core/Failure.h"
#include "storage/SecureCredentialsStore.h"

#include <QTest>

using namespace quindle;
using test::await;

class SecureStoreTest : public QObject {
    Q_OBJECT
    std::shared_ptr<MemorySecretBackend> backend;
    // The new store shares the backend that init() made, so stores made within one test see the
    // same values.
    SecureCredentialsStore store() { return SecureCredentialsStore(backend); }

private Q_SLOTS:
    void init() { backend = std::make_shared<MemorySecretBackend>(); }

    void readsWritesAndDeletes()
    {
        auto secure = store();
        QVERIFY(!await(secure.readSanctumToken()));
        await(secure.writeSanctumToken(QStringLiteral("tok")));
        await(secure.writeVpnPassword(QStringLiteral("pw")));
        await(secure.writeLaravelUserId(QStringLiteral("42")));
        QCOMPARE(await(secure.readSanctumToken()), QStringLiteral("tok"));
        QCOMPARE(await(secure.readLaravelUserId()), QStringLiteral("42"));
        await(secure.deleteSanctumToken());
        QVERIFY(!await(secure.readSanctumToken()));
        QCOMPARE(await(secure.readVpnPassword()), QStringLiteral("pw"));
        // Looked up in the backend to pin the key's name: under another name the store would miss
        // passwords it had saved before.
        QCOMPARE(backend->values.value(QStringLiteral("vpn_password_secure")), QStringLiteral("pw"));
    }

    void absentStealthValuesRemoveTheirKey()
    {
        auto secure = store();
        await(secure.writeHysteria2Password(QStringLiteral("h2")));
        await(secure.writeVlessUuid(QStringLiteral("uuid-1")));
        await(secure.writeTrojanToken(QStringLiteral("tro")));
        // A membership without a Hysteria2 password or Trojan token.
        await(secure.writeTrojanToken(std::nullopt));
        await(secure.writeHysteria2Password(std::nullopt));
        const StealthCredentials credentials = await(secure.readStealthCredentials());
        QVERIFY(!credentials.hysteria2Password);
        QCOMPARE(credentials.vlessUuid, QStringLiteral("uuid-1"));
        // Asks the backend itself, since the key has to be gone and not merely read as absent.
        QVERIFY(!backend->values.contains(QStringLiteral("trojan_token")));
    }

    void forceReauthReadsOnlyTheExactMarker_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("force");
        QTest::newRow("true") << QStringLiteral("true") << true;
        QTest::newRow("True") << QStringLiteral("True") << false;
        QTest::newRow("1") << QStringLiteral("1") << false;
        // A null QString stands for nothing stored, and the test then inserts no key at all.
        QTest::newRow("absent") << QString() << false;
    }
    void forceReauthReadsOnlyTheExactMarker()
    {
        QFETCH(QString, stored);
        QFETCH(bool, force);
        // Planted past setForceReauth, so that spellings the store would not write can be tried as
        // well.
        if (!stored.isNull())
            backend->values.insert(QStringLiteral("force_reauth_next_signin"), stored);
        QCOMPARE(await(store().readForceReauth()), force);
    }

    void clearAllKeepsTheForceReauthMarker()
    {
        auto secure = store();
        await(secure.writeSanctumToken(QStringLiteral("tok")));
        await(secure.writeLaravelUserId(QStringLiteral("7")));
        await(secure.writeVpnPassword(QStringLiteral("pw")));
        await(secure.writeTrojanToken(QStringLiteral("t")));
        await(secure.writeHysteria2Password(QStringLiteral("h")));
        await(secure.writeVlessUuid(QStringLiteral("u")));
        await(secure.setForceReauth(true));
        await(secure.clearAll());
        // Compares the whole list of keys, so a credential that clearAll() left behind fails the
        // test whichever it is.
        QCOMPARE(backend->values.keys(), QStringList{QStringLiteral("force_reauth_next_signin")});
        QVERIFY(await(secure.readForceReauth()));
        // Switching the marker off removes its key instead of storing a "false".
        await(secure.setForceReauth(false));
        QVERIFY(backend->values.isEmpty());
    }

    void storeFailurePassesThrough()
    {
        backend->failure = QStringLiteral("The keyring is locked");
        auto secure = store();
        const auto failure = test::failureOf(secure.readSanctumToken());
        QVERIFY(test::holds<SecureStoreFailure>(failure));
        // Told in plain words; the store's own stay with the failure for the log.
        try {
            std::rethrow_exception(failure);
        } catch (const SecureStoreFailure& error) {
            QCOMPARE(error.message(), QStringLiteral("Your system keyring is locked or not set up. Unlock it (or "
                                                     "create it when your system asks) and try again."));
            QCOMPARE(error.detail(), QStringLiteral("The keyring is locked"));
        }
        // Clearing has to report a failing backend too; a caller could otherwise take the secrets
        // for deleted.
        QVERIFY(test::holds<Failure>(test::failureOf(secure.clearAll())));
    }
};

QTEST_GUILESS_MAIN(SecureStoreTest)
#include "tst_securestore.moc"
