#pragma once

#include "core/ProviderContainer.h"
#include "core/StateHolder.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace quindle {

struct LoginState {
    QString usernameField;
    QString passwordField;
    bool isLoading = false;

    // Keeps both fields; loading is over.
    LoginState copyWith() const { return {usernameField, passwordField, false}; }
    bool operator==(const LoginState&) const = default;
};

// The login form's state, and the full log-out that the settings screen uses.
class LoginNotifier : public QObject, public StateHolder<LoginState> {
    Q_OBJECT
public:
    // Starts loading the remembered credentials, without waiting for them.
    explicit LoginNotifier(QObject* parent = nullptr);

    // Forgets the remembered credentials and the connection record, then signs out.
    QCoro::Task<> logout();

private:
    QCoro::Task<> _loadCredentials();
};

extern const Provider<LoginNotifier> loginProvider;

// Who the login screen says is signed in: present when the secure store holds an access token.
struct LoggedInIdentity {
    std::optional<QString> email;
};

QCoro::Task<std::optional<LoggedInIdentity>> readLoggedInIdentity();

} // namespace quindle
