#include "brand/BrandLogo.h"
#include "shell/StartUp.h"
#include "theme/Fonts.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    quindle::warmFontConfiguration();
    QApplication application(argc, argv);
    quindle::prepareBrandLogo();
    quindle::registerPlatformFacilities();
    // Closing the window hides it; the process ends through the tray's quit (which closing itself
    // runs on a desktop without a tray).
    QApplication::setQuitOnLastWindowClosed(false);
    quindle::EntryPoint entry;
    entry.start();
    return QApplication::exec();
}
