#pragma once

#include "account/WebSignInController.h"
#include "core/ProviderContainer.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace quindle {

class Navigator;

// Shows the browser sign-in of the shared controller as it runs, and goes home when it succeeds
// (or ends without a plan: the dashboard offers the subscription). The screen owns the controller's
// lifetime: once it goes, nothing watches the controller and the run is abandoned.
class WebSignInScreen : public QWidget {
    Q_OBJECT
public:
    WebSignInScreen(Navigator& navigator, std::optional<QString> screenHint, QWidget* parent = nullptr);
    ~WebSignInScreen() override;

    const std::optional<QString>& screenHint() const { return _screenHint; }
    WebSignInController& controller() const { return *_controller; }
    // The body on show: a LoadingBody or an ErrorBody.
    QWidget* currentBody() const { return _body; }

    QWidget* _bodyFor(const WebSignInState& state);
    QCoro::Task<> _onBack();
    QCoro::Task<> _onCancel();

private:
    void _start();
    void _onStateChanged(const WebSignInState& previous, const WebSignInState& next);
    QCoro::Task<> _goHome(WebSignInState state);
    void _showBody();

    Navigator& _navigator;
    std::optional<QString> _screenHint;
    Watch<WebSignInController> _controller;
    StateHolder<WebSignInState>::ListenerId _listener = 0;
    QVBoxLayout* _bodySlot = nullptr;
    QWidget* _body = nullptr;
};

} // namespace quindle
