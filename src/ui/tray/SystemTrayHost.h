#pragma once

#include "TrayHost.h"

#include <QPointer>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace quindle {

// The tray through QSystemTrayIcon. On a desktop without a tray it does nothing at all.
class SystemTrayHost : public TrayHost {
    Q_OBJECT
public:
    explicit SystemTrayHost(QObject* parent = nullptr);
    ~SystemTrayHost() override;

    bool isAvailable() const { return _icon != nullptr; }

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
