#pragma once

#include "TrayHost.h"

#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace quindle {

// Makes `menu` show `entries`, changing the actions it has in place: a menu that is open while the
// tunnel changes keeps its place under the pointer and only changes its labels. An entry that is
// chosen reports its key through `chosen`.
void syncTrayMenu(QMenu& menu, const QList<tray::TrayMenuEntry>& entries, std::function<void(const QString&)> chosen);

// The tray through QSystemTrayIcon. On a desktop without a tray it does nothing at all.
class SystemTrayHost : public TrayHost {
    Q_OBJECT
public:
    explicit SystemTrayHost(QObject* parent = nullptr);
    ~SystemTrayHost() override;

    bool isAvailable() const override { return _icon != nullptr; }

    void setIcon(const QString& asset) override;
    void setToolTip(const QString& text) override;
    void setMenu(const QList<tray::TrayMenuEntry>& entries) override;
    void popUpMenu() override;
    void remove() override;

private:
    QSystemTrayIcon* _icon = nullptr;
    std::unique_ptr<QMenu> _menu;
};

} // namespace quindle
