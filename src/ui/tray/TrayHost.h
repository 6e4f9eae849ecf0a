#pragma once

#include "indicators/TrayPresentation.h"

#include <QObject>

namespace quindle {

// The system-tray icon as the application drives it: icon, tooltip, a menu of keyed items. It
// reports presses on the icon and chosen menu keys.
class TrayHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayHost() override;

    // Whether the desktop shows the icon at all. Without it a hidden window could not be brought
    // back, so closing the window quits instead.
    virtual bool isAvailable() const { return true; }
    // `asset` is relative to the asset folder (tray::assets).
    virtual void setIcon(const QString& asset) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // Replaces the previous menu's entries. The menu may be open meanwhile: it stays open and shows
    // the new entries.
    virtual void setMenu(const QList<tray::TrayMenuEntry>& entries) = 0;
    // Pops the menu up without bringing the application to the front.
    virtual void popUpMenu() = 0;
    virtual void remove() = 0;

Q_SIGNALS:
    void pointer(quindle::tray::Pointer event);
    void menuItemChosen(const QString& key);
};

} // namespace quindle
