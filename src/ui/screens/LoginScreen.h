#pragma once

#include "account/LoginNotifier.h"
#include "core/LatestRun.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QPushButton;

namespace quindle {

class BusyButton;
class ElidedLabel;
class Navigator;

// The start screen of a signed-out user: sign in in the browser, create an account or use an
// e-mailed code; or, while a session is still stored, continue with it or sign out.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    enum class Body { loading, signedOut, signedIn };

    explicit LoginScreen(Navigator& navigator, QWidget* parent = nullptr);

    Body body() const { return _body; }
    bool isBusy() const { return _busy; }

    QCoro::Task<> _onContinue();
    QCoro::Task<> _onSignOut();

private:
    QWidget* _buildSignedOut();
    QWidget* _buildSignedIn();
    // Reads who is signed in again, keeping the body on show until the answer is in.
    QCoro::Task<> _readIdentity();
    void _discardIdentity() { _readIdentity(); }
    void _consentGate(const QString& route);
    void _show(Body body);
    void _setBusy(bool busy);

    Navigator& _navigator;
    std::optional<LoggedInIdentity> _identity;
    Body _body = Body::loading;
    bool _busy = false;
    // Each read has a number, so that an older answer arriving late is ignored.
    LatestRun _reads;

    QWidget* _loading = nullptr;
    QWidget* _signedOut = nullptr;
    QWidget* _signedIn = nullptr;
    ElidedLabel* _who = nullptr;
    BusyButton* _continue = nullptr;
    QPushButton* _signOut = nullptr;
};

} // namespace quindle
