#pragma once

#include "DeviceAuthApi.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace quindle {

enum class OtpStep { email, code };

struct OtpTimings {
    int cooldownSeconds = 60;
    std::chrono::milliseconds tick{1'000};
    DeviceAuthTimings requests;
};

// The e-mail-code sign-in: ask for a code, then check it. Owned by the screen that shows it; every
// change is announced through changed(), and nothing at all happens once it is disposed.
class OtpSignIn : public QObject {
    Q_OBJECT
public:
    explicit OtpSignIn(OtpTimings timings = {}, QObject* parent = nullptr);
    ~OtpSignIn() override;

    OtpStep step() const { return _step; }
    bool busy() const { return _busy; }
    const std::optional<QString>& error() const { return _error; }
    int cooldownSeconds() const { return _cooldownSeconds; }
    const QString& email() const { return _email; }

    QCoro::Task<> sendCode(QString input);
    // Completes with true when the user is now signed in. After a session that could not be
    // stored, it tries the store again with that session, whatever is typed.
    QCoro::Task<bool> verifyCode(QString input);
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void _set(const std::function<void()>& change);
    void _fail(QString message);
    void _startCooldown();
    void _tick();
    QCoro::Task<bool> _completeSession();

    OtpTimings _timings;
    OtpStep _step = OtpStep::email;
    bool _busy = false;
    std::optional<QString> _error;
    int _cooldownSeconds = 0;
    QString _email;
    QTimer _timer;
    bool _disposed = false;
    // A session the service granted that could not be stored yet. The code is spent on the
    // service, so the next verify stores this one rather than sending the code again.
    std::optional<OtpVerifyResult> _granted;
    DeviceAuthApi _api;
};

// The message for accounts whose sign-in needs a second factor, naming the web site's host.
QString twoFactorMessage();

} // namespace quindle
