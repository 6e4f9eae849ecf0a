#pragma once

#include "navigation/Navigator.h"

#include <QPointer>

namespace quindle {

// The process-wide handle on the root navigator, for code that lives outside every screen (the
// window's close handler). It yields no screen before the first one is built.
class NavigatorKey {
public:
    void attach(Navigator* navigator) { _navigator = navigator; }
    Navigator* navigator() const { return _navigator; }
    QWidget* currentScreen() const;

private:
    QPointer<Navigator> _navigator;
};

NavigatorKey& navigatorKey();

} // namespace quindle
