#pragma once

#include "account/OtpSignIn.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quindle {

class BusyButton;
class Navigator;

// The e-mail-code sign-in for users whose browser cannot reach the web site: the address, then the
// code, with a resend that waits out its cooldown.
class NativeFallbackLoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit NativeFallbackLoginScreen(Navigator& navigator, OtpTimings timings = {}, QWidget* parent = nullptr);
    ~NativeFallbackLoginScreen() override;

    OtpSignIn& flow() const { return *_flow; }

    static QString resendLabel(int cooldownSeconds);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _buildColumn();
    void _focusStepField();
    void _onOtpChanged();
    void _onMainButton();
    QCoro::Task<> _verify();
    void _resend();

    Navigator& _navigator;
    OtpSignIn* _flow;
    std::optional<OtpStep> _shownStep;
    bool _shownOnce = false;
    QLabel* _title = nullptr;
    QLabel* _explanation = nullptr;
    QLineEdit* _email = nullptr;
    QLineEdit* _code = nullptr;
    QWidget* _errorRow = nullptr;
    QLabel* _error = nullptr;
    BusyButton* _main = nullptr;
    QWidget* _resendRow = nullptr;
    QPushButton* _resendButton = nullptr;
};

} // namespace quindle
