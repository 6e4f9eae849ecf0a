#include "DesktopRoutes.h"

#include "navigation/Routes.h"
#include "screens/LoginScreen.h"
#include "screens/MainLayout.h"
#include "screens/NativeFallbackLoginScreen.h"
#include "screens/NoPlanScreen.h"
#include "screens/SplashScreen.h"
#include "screens/WebSignInScreen.h"

namespace quindle {

RouteTable desktopRoutes(const ShellTimings& timings)
{
    RouteTable table;
    // The splash and otp timings are copied into their functions: `timings` may be a temporary, as
    // the default argument is, and the functions outlive this call. Web sign-in and registration
    // share a screen class and differ only in its second argument.
    table.add(routes::splash, [splash = timings.splash](Navigator& n) { return new SplashScreen(n, splash); })
        .add(routes::login, [](Navigator& n) { return new LoginScreen(n); })
        .add(routes::home, [](Navigator& n) { return new MainLayout(n); })
        .add(routes::webLogin, [](Navigator& n) { return new WebSignInScreen(n, std::nullopt); })
        .add(routes::registration, [](Navigator& n) { return new WebSignInScreen(n, QStringLiteral("register")); })
        .add(routes::noPlan, [](Navigator& n) { return new NoPlanScreen(n); })
        .add(routes::backupLogin, [otp = timings.otp](Navigator& n) { return new NativeFallbackLoginScreen(n, otp); });
    return table;
}

} // namespace quindle
