/*
 * Drives an e-mail-code sign-in in two calls: sendCode() requests a code and moves the form to the
 * code step, then verifyCode() checks it and has the session stored. State the screen can read
 * changes inside _set(), which drops the change once disposed and otherwise emits changed(). After
 * a request to the service, both coroutines make sure the object still exists and is not disposed
 * before they touch it. A granted session waits in _granted until _completeSession() has stored
 * it. A timer counts the cooldown down separately once a code was sent.
 */
#include "OtpSignIn.h"

#include "WebSession.h"
#include "app/DeploymentSettings.h"
#include "core/Async.h"
#include "core/UserFacingError.h"

#include <QPointer>
#include <QUrl>

namespace quindle {

namespace text {
const auto invalidEmail = QStringLiteral("Enter a valid email address.");
const auto tooManyRequests = QStringLiteral("Too many requests. Please wait a minute and try again.");
const auto startUnreachable = QStringLiteral("Couldn't reach the backup server. Check your connection and try again.");
const auto emptyCode = QStringLiteral("Enter the code from your email.");
const auto noPlan = QStringLiteral("Signed in, but this account has no active plan.");
const auto badCode = QStringLiteral("That code is invalid or expired. Request a new one.");
const auto tooManyAttempts = QStringLiteral("Too many attempts. Please wait a minute and try again.");
const auto verifyUnreachable = QStringLiteral("Couldn't reach the backup server. Please try again.");
} // namespace text

// Only the host of webOrigin is named, without its scheme or path.
QString twoFactorMessage()
{
    return QStringLiteral("This account uses two-factor sign-in, which the backup code can't use. Go back and use "
                          "the standard \"Sign in\" (it needs %1 to be reachable).")
        .arg(QUrl(deployment().webOrigin).host());
}

OtpSignIn::OtpSignIn(OtpTimings timings, QObject* parent)
    : QObject(parent)
    , _timings(timings)
    , _api(timings.requests)
{
    _timer.setInterval(_timings.tick);
    connect(&_timer, &QTimer::timeout, this, &OtpSignIn::_tick);
}

OtpSignIn::~OtpSignIn()
{
    dispose();
}

void OtpSignIn::dispose()
{
    // Repeated calls do nothing, so the screen may dispose early and the destructor can still call
    // this.
    if (_disposed)
        return;
    _timer.stop();
    _api.close();
    _disposed = true;
}

void OtpSignIn::_set(const std::function<void()>& change)
{
    if (_disposed)
        return;
    // The change comes before the signal, so listeners already read the new values.
    change();
    Q_EMIT changed();
}

void OtpSignIn::_fail(QString message)
{
    _set([&] {
        _busy = false;
        _error = std::move(message);
    });
}

void OtpSignIn::_startCooldown()
{
    _timer.stop();
    _set([this] { _cooldownSeconds = _timings.cooldownSeconds; });
    // A listener of changed() may have disposed this object during _set(), and the timer must not
    // start after that.
    if (!_disposed)
        _timer.start();
}

void OtpSignIn::_tick()
{
    if (_disposed) {
        _timer.stop();
        return;
    }
    // With the default 60 seconds and a one-second tick, the sixtieth tick brings the count to 0
    // and stops the timer.
    _set([this] { --_cooldownSeconds; });
    if (_cooldownSeconds <= 0)
        _timer.stop();
}

QCoro::Task<> OtpSignIn::sendCode(QString input)
{
    QPointer self = this;
    const QString address = input.trimmed();
    // Only a rough check: "a@" passes and is sent to the service.
    if (address.isEmpty() || !address.contains(QLatin1Char('@'))) {
        _set([this] { _error = text::invalidEmail; });
        co_return;
    }
    _set([&] {
        _email = address;
        _busy = true;
        _error.reset();
    });

    const OtpStartOutcome outcome = co_await _api.otpStart(address);
    // `self` is tested first, because _disposed can only be read while the object exists.
    if (!self || _disposed)
        co_return;
    switch (outcome) {
    case OtpStartOutcome::sent:
        _set([this] {
            _busy = false;
            _step = OtpStep::code;
            _error.reset();
        });
        _startCooldown();
        break;
    case OtpStartOutcome::rateLimited:
        _fail(text::tooManyRequests);
        break;
    case OtpStartOutcome::networkError:
        _fail(text::startUnreachable);
        break;
    }
}

QCoro::Task<bool> OtpSignIn::verifyCode(QString input)
{
    QPointer self = this;
    // The service is not asked for a new check on this path, so even an empty input is accepted.
    if (_granted) {
        _set([this] {
            _busy = true;
            _error.reset();
        });
        co_return co_await _completeSession();
    }
    const QString code = input.trimmed();
    if (code.isEmpty()) {
        _set([this] { _error = text::emptyCode; });
        co_return false;
    }
    _set([this] {
        _busy = true;
        _error.reset();
    });

    // _email is the trimmed address from the last sendCode() call that passed its check.
    OtpVerifyResult result = co_await _api.otpVerify(code, _email);
    if (!self || _disposed)
        co_return false;
    switch (result.outcome) {
    case OtpVerifyOutcome::active:
        _granted = std::move(result);
        co_return co_await _completeSession();
    case OtpVerifyOutcome::noPlan:
        // An account without a plan is still signed in when the service handed over a session; the
        // error is for an answer without one.
        if (result.exchange) {
            _granted = std::move(result);
            co_return co_await _completeSession();
        }
        _fail(text::noPlan);
        break;
    case OtpVerifyOutcome::badCode:
        _fail(text::badCode);
        break;
    case OtpVerifyOutcome::twoFactor:
        _fail(twoFactorMessage());
        break;
    case OtpVerifyOutcome::rateLimited:
        _fail(text::tooManyAttempts);
        break;
    case OtpVerifyOutcome::networkError:
        _fail(text::verifyUnreachable);
        break;
    }
    co_return false;
}

// Requires _granted to be set and to hold an exchange. Completes with true once the session is
// stored.
QCoro::Task<bool> OtpSignIn::_completeSession()
{
    // busy stays set on success: the screen is about to be replaced.
    QPointer self = this;
    // A copy: the session is only let go once it is stored.
    const OtpVerifyResult result = *_granted;
    const ExchangeResult& exchange = *result.exchange;
    // The temporary WebSession lives until this whole awaited expression is done, and a failure
    // comes back in `stored` instead of being thrown.
    const TaskOutcome<> stored = co_await outcomeOf(
        WebSession().completeOtpSession(exchange.accessToken, exchange.email, exchange.id, result.data));
    // The object went away during the store: no member may be touched, yet the caller still learns
    // whether the session was stored.
    if (!self)
        co_return !stored.failure;
    if (!stored.failure) {
        _granted.reset();
        co_return true;
    }
    // The session could not be stored: say so rather than leave the form spinning, and keep it
    // for the next try.
    _fail(userFacingError(stored.failure));
    co_return false;
}

} // namespace quindle
