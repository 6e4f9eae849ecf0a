/*
 * Gives tunnel drivers their credentials, random secrets and a way to end a child process. The
 * credential lookup and endChild() are coroutines, so other code runs while they wait.
 */
#include "DriverSupport.h"

#include "core/Program.h"
#include "platform/AppFolder.h"
#include "storage/PreferencesManager.h"
#include "storage/SecureCredentialsStore.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <array>

namespace quindle {

QCoro::Task<std::optional<VpnCredentials>> readVpnCredentials()
{
    const StoredCredentials stored = co_await PreferencesManager().getCredentials();
    std::optional<QString> password = stored.password;
    // An empty password counts as missing, so the secure store is still asked.
    if (!password || password->isEmpty())
        password = co_await SecureCredentialsStore().readVpnPassword();
    if (!stored.username || stored.username->isEmpty() || !password || password->isEmpty())
        co_return std::nullopt;
    co_return VpnCredentials{*stored.username, *password};
}

QString randomHexSecret()
{
    std::array<quint32, 2> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    // Two 32-bit words are 8 bytes; each byte gives two digits, leading zeros included, so the
    // length is always 16.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words.data()), sizeof words).toHex());
}

QCoro::Task<> endChild(QPointer<LineReadingProcess> child, std::chrono::milliseconds grace,
                       std::chrono::milliseconds killWait)
{
    if (!child || !child->isRunning())
        co_return;
    if (nativePlatformProfile() != PlatformProfile::Windows) {
        child->process().terminate();
        // A statement of its own: g++ 12 mishandles a co_await inside ||.
        const bool ended = co_await waitForExit(child, grace);
        // The child may have been destroyed during the wait; the QPointer is then null and must
        // not be used below.
        if (ended || !child)
            co_return;
    }
    child->kill();
    co_await waitForExit(child, killWait);
}

} // namespace quindle
