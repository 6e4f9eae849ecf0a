/*
 * Fills the login form from the remembered credentials, carries out the full log-out and reads who
 * is signed in. Construction only starts the loading, so the form's state arrives later through
 * setState.
 */
#include "LoginNotifier.h"

#include "WebSession.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "storage/PreferencesManager.h"
#include "storage/SecureCredentialsStore.h"

#include <QPointer>

namespace quindle {

LoginNotifier::LoginNotifier(QObject* parent)
    : QObject(parent)
{
    _loadCredentials();
}

QCoro::Task<> LoginNotifier::_loadCredentials()
{
    // The notifier may be destroyed while a read is pending, so this pointer is tested after each
    // co_await before the state is touched.
    QPointer self = this;
    try {
        PreferencesManager preferences;
        const bool rememberMe = co_await preferences.getRememberMe();
        if (!self)
            co_return;
        // Ends the loading state even when nothing is remembered and the coroutine returns just
        // below.
        setState(state().copyWith());
        if (!rememberMe)
            co_return;
        const StoredCredentials credentials = co_await preferences.getCredentials();
        if (!self)
            co_return;
        setState(LoginState{credentials.username.value_or(QString()), credentials.password.value_or(QString()),
                            state().isLoading});
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Could not read the remembered login: ") + failureText(error));
    }
}

QCoro::Task<> LoginNotifier::logout()
{
    // The steps use only local objects, so a log-out runs to its end even if the notifier goes
    // meanwhile; only the state reset needs it.
    QPointer self = this;
    PreferencesManager preferences;
    co_await preferences.clearCredentials();
    co_await preferences.setRememberMe(false);
    co_await preferences.clearVpnConnectionState();
    WebSession session;
    co_await session.signOut();
    if (self)
        setState(LoginState{}.copyWith());
}

const Provider<LoginNotifier> loginProvider("loginProvider",
                                            [](ProviderContainer&) { return std::make_unique<LoginNotifier>(); });

QCoro::Task<std::optional<LoggedInIdentity>> readLoggedInIdentity()
{
    SecureCredentialsStore secrets;
    const std::optional<QString> token = co_await secrets.readSanctumToken();
    // An empty stored token counts as signed out.
    if (!token || token->isEmpty())
        co_return std::nullopt;
    PreferencesManager preferences;
    std::optional<QString> email = co_await preferences.getUserEmail();
    co_return LoggedInIdentity{std::move(email)};
}

} // namespace quindle
