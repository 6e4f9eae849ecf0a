#include "shell/StartUp.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    quindle::registerPlatformFacilities();
    // Closing the window only hides it; the process ends through the tray's quit.
    QApplication::setQuitOnLastWindowClosed(false);
    quindle::EntryPoint entry;
    entry.main();
    return QApplication::exec();
}
