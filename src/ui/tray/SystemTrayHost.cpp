#include "SystemTrayHost.h"

#include "theme/Fonts.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace quindle {

TrayHost::~TrayHost() = default;

SystemTrayHost::SystemTrayHost(QObject* parent)
    : TrayHost(parent)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    initAssets();
    _icon = new QSystemTrayIcon(this);
    connect(_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Qt reports a click once, after the press; the menu pops up by itself on a context click.
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT pointer(tray::Pointer::leftDown);
        else if (reason == QSystemTrayIcon::Context)
            Q_EMIT pointer(tray::Pointer::rightDown);
    });
}

SystemTrayHost::~SystemTrayHost()
{
    if (_icon)
        _icon->setContextMenu(nullptr);
}

void SystemTrayHost::setIcon(const QString& asset)
{
    if (!_icon)
        return;
    _icon->setIcon(QIcon(tray::assetResource(asset)));
    _icon->show();
}

void SystemTrayHost::setToolTip(const QString& text)
{
    if (_icon)
        _icon->setToolTip(text);
}

void SystemTrayHost::setMenu(const QList<tray::TrayMenuEntry>& entries)
{
    if (!_icon)
        return;
    auto menu = std::make_unique<QMenu>();
    for (const tray::TrayMenuEntry& entry : entries) {
        if (entry.isSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(entry.label);
        connect(action, &QAction::triggered, this, [this, key = entry.key] { Q_EMIT menuItemChosen(key); });
    }
    _icon->setContextMenu(menu.get());
    // The old menu may be the one whose item is being handled right now.
    if (_menu)
        _menu.release()->deleteLater();
    _menu = std::move(menu);
}

void SystemTrayHost::popUpMenu()
{
    // QSystemTrayIcon shows its context menu on a right click by itself.
}

void SystemTrayHost::remove()
{
    if (_icon)
        _icon->hide();
}

} // namespace quindle
