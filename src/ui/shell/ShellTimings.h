#pragma once

#include "TransientMessagePresenter.h"
#include "account/OtpSignIn.h"
#include "screens/SplashScreen.h"
#include "tray/DesktopTray.h"

namespace quindle {

// Every wait of the shell and its screens in one place, so that tests can shorten them.
struct ShellTimings {
    SplashTimings splash;
    OtpTimings otp;
    TrayTimings tray;
    TransientMessageTimings messages;
};

} // namespace quindle
