#pragma once

#include "account/WebSignInController.h"

#include <QWidget>

#include <optional>

namespace quindle {

// A browser sign-in that failed: why, and the ways on.
class ErrorBody : public QWidget {
    Q_OBJECT
public:
    ErrorBody(const WebSignInState& state, std::optional<QString> screenHint, QWidget* parent = nullptr);

    static QString messageFor(const WebSignInState& state);
    const std::optional<QString>& screenHint() const { return _screenHint; }

Q_SIGNALS:
    void tryAgainPressed();
    void emailCodePressed();
    void backPressed();

private:
    std::optional<QString> _screenHint;
};

} // namespace quindle
