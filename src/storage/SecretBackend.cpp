#include "SecretBackend.h"

#include "KeychainSecretBackend.h"
#include "core/Async.h"
#include "core/Diagnostics.h"

namespace quindle {

SecureStoreFailure::SecureStoreFailure(QString detail)
    : Failure(QStringLiteral("Your system keyring is locked or not set up. Unlock it (or create it when your "
                             "system asks) and try again."))
    , _detail(std::move(detail))
{
    diagnostic(QStringLiteral("The secure store failed: ") + _detail);
}

SecretBackend::~SecretBackend() = default;

namespace {
void failIfBroken(const std::optional<QString>& failure)
{
    if (failure)
        throw SecureStoreFailure(*failure);
}

std::shared_ptr<SecretBackend>& chosenBackend()
{
    static std::shared_ptr<SecretBackend> backend;
    return backend;
}
} // namespace

QCoro::Task<std::optional<QString>> MemorySecretBackend::read(QString key)
{
    if (readDelay.count() > 0)
        co_await sleepFor(readDelay);
    // Checked after the delay, so a failure set while a read is waiting still reaches it.
    failIfBroken(failure);
    auto found = values.constFind(key);
    co_return found == values.cend() ? std::nullopt : std::optional<QString>(*found);
}

QCoro::Task<> MemorySecretBackend::write(QString key, QString value)
{
    failIfBroken(failure);
    failIfBroken(writeFailure);
    values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecretBackend::remove(QString key)
{
    failIfBroken(failure);
    failIfBroken(writeFailure);
    values.remove(key);
    co_return;
}

std::shared_ptr<SecretBackend> defaultSecretBackend()
{
    auto& backend = chosenBackend();
    if (!backend)
        backend = std::make_shared<KeychainSecretBackend>();
    return backend;
}

void setDefaultSecretBackend(std::shared_ptr<SecretBackend> backend)
{
    chosenBackend() = std::move(backend);
}

} // namespace quindle
