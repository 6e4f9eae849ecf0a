#pragma once

#include "AccountFixture.h"
#include "ScriptedVpnDriver.h"
#include "core/ProviderContainer.h"
#include "shell/DesktopApp.h"
#include "shell/NavigatorKey.h"
#include "tray/TrayHost.h"

#include <QStringList>

#include <memory>

namespace quindle::test {

// A system tray that is there or not, and notes only what the tests ask of it.
class SilentTray : public TrayHost {
public:
    SilentTray(QStringList& journal, bool available);
    bool isAvailable() const override { return _available; }
    void setIcon(const QString& asset) override { icon = asset; }
    void setToolTip(const QString&) override {}
    void setMenu(const QList<tray::TrayMenuEntry>&) override {}
    void popUpMenu() override {}
    void remove() override;
    QString icon;

private:
    QStringList& _journal;
    bool _available;
};

// The application root on a clean device, with scripted tunnel drivers and a stand-in for the system
// tray, present or not, started as the process starts it. The process's end is noted rather than
// carried out.
struct AppRig {
    AccountFixture device;
    ScriptedDriverFactory drivers;
    ProviderContainer container;
    NavigatorKey key;
    QStringList journal;
    SilentTray* tray;
    std::unique_ptr<DesktopApp> app;

    explicit AppRig(bool trayAvailable = true);
    AppWindow* window() const { return app->window(); }
};

} // namespace quindle::test
