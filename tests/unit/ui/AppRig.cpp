/*
 * Puts the desktop application together around a tray that writes to the rig's journal and starts
 * it, so the journal shows tray removal and process end in order.
 */
#include "AppRig.h"

#include "ShellRig.h"

namespace quindle::test {

SilentTray::SilentTray(QStringList& journal, bool available)
    : _journal(journal)
    , _available(available)
{
}

void SilentTray::remove()
{
    _journal << QStringLiteral("remove tray");
}

AppRig::AppRig(bool trayAvailable)
    : tray(new SilentTray(journal, trayAvailable))
{
    // The application takes ownership of the tray here; the rig's raw pointer is valid while the
    // application keeps it.
    app = std::make_unique<DesktopApp>(quickTimings(), &container, &key, std::unique_ptr<TrayHost>(tray));
    app->setProcessEnd([this] { journal << QStringLiteral("process ends"); });
    app->start();
}

} // namespace quindle::test
