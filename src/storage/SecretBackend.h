#pragma once

#include "core/Failure.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace quindle {

// The secret store refused or could not be reached. What the store said (a D-Bus object path, an
// error code) means nothing to a person, whose keyring is most likely locked, not created yet or not
// running; so every such failure reads as one sentence, and the store's own words go to the log.
class SecureStoreFailure : public Failure {
public:
    explicit SecureStoreFailure(QString detail);
    const QString& detail() const { return _detail; }

private:
    QString _detail;
};

// A per-user store of secret texts. Each operation fails with a SecureStoreFailure carrying the
// store's error.
class SecretBackend {
public:
    virtual ~SecretBackend();
    // Nothing when the key is not there.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key that is not there is not an error.
    virtual QCoro::Task<> remove(QString key) = 0;
};

// Keeps secrets in memory, for tests. It can be told to fail like a broken store.
class MemorySecretBackend : public SecretBackend {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QHash<QString, QString> values;
    // When set, every operation fails with this text as the store's error.
    std::optional<QString> failure;
    // When set, writes and removals fail with this text while reads go through: a keyring not
    // created yet, whose creation the user turned down.
    std::optional<QString> writeFailure;
    // Reads take this long, as a locked keyring's may.
    std::chrono::milliseconds readDelay{0};
};

// The backend every SecureCredentialsStore uses unless given one: the system's secret store.
std::shared_ptr<SecretBackend> defaultSecretBackend();
void setDefaultSecretBackend(std::shared_ptr<SecretBackend> backend);

} // namespace quindle
