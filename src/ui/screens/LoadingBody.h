#pragma once

#include "account/WebSignInController.h"

#include <QWidget>

namespace quindle {

// The browser sign-in on its way: what it waits for, and a way out while it waits.
class LoadingBody : public QWidget {
    Q_OBJECT
public:
    LoadingBody(const WebSignInState& state, bool signedIn, QWidget* parent = nullptr);

    static QString headingFor(WebSignInPhase phase, bool signedIn);

Q_SIGNALS:
    void cancelPressed();
};

} // namespace quindle
