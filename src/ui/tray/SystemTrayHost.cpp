#include "SystemTrayHost.h"

#include "theme/Fonts.h"
#include "widgets/IcoIcon.h"
#include "widgets/PlainText.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <algorithm>

namespace quindle {

TrayHost::~TrayHost() = default;

namespace {
const char* const keyProperty = "trayKey";

bool fits(const QAction* action, const tray::TrayMenuEntry& entry)
{
    return entry.isSeparator() ? action->isSeparator()
                               : !action->isSeparator() && action->property(keyProperty).toString() == entry.key;
}
} // namespace

void syncTrayMenu(QMenu& menu, const QList<tray::TrayMenuEntry>& entries, std::function<void(const QString&)> chosen)
{
    const QList<QAction*> actions = menu.actions();
    const bool sameShape = actions.size() == entries.size() &&
                           std::equal(actions.begin(), actions.end(), entries.begin(),
                                      [](const QAction* action, const auto& entry) { return fits(action, entry); });
    if (sameShape) {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (!entries[i].isSeparator() && actions[i]->text() != entries[i].label)
                actions[i]->setText(entries[i].label);
        }
        return;
    }
    // Another set of entries: the actions are replaced, but the menu stays. The old actions go later,
    // as one of them may be the one whose choice is being handled right now.
    for (QAction* action : actions) {
        menu.removeAction(action);
        if (action->parent() == &menu)
            action->deleteLater();
    }
    for (const tray::TrayMenuEntry& entry : entries) {
        if (entry.isSeparator()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(entry.label);
        action->setProperty(keyProperty, entry.key);
        QObject::connect(action, &QAction::triggered, &menu, [chosen, key = entry.key] { chosen(key); });
    }
}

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
    _icon->setIcon(iconFromIco(tray::assetResource(asset)));
    _icon->show();
}

void SystemTrayHost::setToolTip(const QString& text)
{
    if (!_icon)
        return;
#ifdef Q_OS_WIN
    // The shell shows a notification icon's tip as it is.
    _icon->setToolTip(text);
#else
    // The tip holds a country from the server list. Qt's own tray shows it through QToolTip, and a
    // status-notifier host may take it for markup: either would lay out rich text.
    _icon->setToolTip(plainToolTip(text));
#endif
}

void SystemTrayHost::setMenu(const QList<tray::TrayMenuEntry>& entries)
{
    if (!_icon)
        return;
    if (!_menu) {
        _menu = std::make_unique<QMenu>();
        _icon->setContextMenu(_menu.get());
    }
    syncTrayMenu(*_menu, entries, [this](const QString& key) { Q_EMIT menuItemChosen(key); });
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
