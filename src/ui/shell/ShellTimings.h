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
    // The tray starts once the first frame is up (asking the desktop for its tray is slow), or after
    // this long if the window shows nothing.
    std::chrono::milliseconds trayAfterFirstFrame{1'000};
};

} // namespace quindle
