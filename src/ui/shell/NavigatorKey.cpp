#include "NavigatorKey.h"

#include "navigation/Navigator.h"

namespace quindle {

QWidget* NavigatorKey::currentScreen() const
{
    return _navigator ? _navigator->currentScreen() : nullptr;
}

NavigatorKey& navigatorKey()
{
    static NavigatorKey key;
    return key;
}

} // namespace quindle
