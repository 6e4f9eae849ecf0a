#pragma once

#include "ScriptedVpnDriver.h"
#include "ShellRig.h"
#include "app/DeploymentSettings.h"
#include "core/Json.h"
#include "home/ConnectionLogDialog.h"
#include "home/HomeReactions.h"
#include "home/HomeScreen.h"
#include "home/HomeTimings.h"
#include "home/HomeWindow.h"

#include <QColor>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QPushButton;

namespace quindle {
class MainLayout;
class VPNManagerNotifier;
} // namespace quindle

namespace quindle::test {

// Every wait of the dashboard shortened, except the slow-connection offer, which most tests do not
// want to see; the tests of that offer shorten it themselves.
HomeTimings quickHomeTimings();

// Records what the dashboard does to its window, in order: "minimise", "front", "overlay <text>"
// and "no overlay".
class RecordingHomeWindow : public HomeWindow {
public:
    explicit RecordingHomeWindow(QStringList& events)
        : _events(events)
    {
    }
    void minimise() override { _events << QStringLiteral("minimise"); }
    void bringToFront() override { _events << QStringLiteral("front"); }
    void setOverlay(const std::optional<tray::OverlayLook>& look) override
    {
        overlay = look;
        _events << (look ? QStringLiteral("overlay ") + look->description : QStringLiteral("no overlay"));
    }
    std::optional<tray::OverlayLook> overlay;

private:
    QStringList& _events;
};

// A general-list location for the dashboard tests: `id` + ".quindle.example" as its domain, named
// after its city (or `id` without one), offered over every transport.
json::Value homeLocation(const char* id, const char* city, const char* country, const char* code = "NL");

// The application's "/home" with the dashboard's waits shortened, on a clean device: a signed-in
// session (with or without a plan), the fake backend serving the locations and the public address,
// scripted tunnel drivers, and a window that records instead of minimising.
class HomeRig {
public:
    struct Options {
        bool plan = true;
        // Served by the fake backend; the first fetch selects the first one.
        std::vector<json::Value> locations = {homeLocation("nl-ams", "Amsterdam", "Netherlands")};
        QString transport = QStringLiteral("ikev2");
        // The one-time promotion of the finder counts as shown already, so that it stays out of the way.
        bool promotionShown = true;
        QString publicAddress = QStringLiteral("203.0.113.5");
        std::chrono::milliseconds serversDelay{0};
        std::chrono::milliseconds addressDelay{0};
        HomeTimings timings = quickHomeTimings();
    };

    HomeRig();
    explicit HomeRig(Options options);
    ~HomeRig();

    ShellRig shell;
    ScriptedDriverFactory drivers;
    QStringList windowEvents;

    // Opens "/home" and waits until the first server list is in (when one is served without delay).
    void open();
    // The dashboard's route screen, and the dashboard in it.
    MainLayout* layout() const;
    HomeScreen* home() const;
    // The dashboard's reactions; only while the dashboard is open.
    HomeReactions& reactions() const;

    VPNManagerNotifier& vpn();
    ScriptedVpnDriver& driver();
    VpnStatus status();
    // Reports `status` from the driver and waits until the dashboard has seen it.
    bool reach(VpnStatus status);
    // Starts a connection to the selection through the manager and brings it up.
    bool connectSelection();
    VpnServerPtr selection();
    void select(const QString& domain);

    QPushButton* mainButton() const;
    QString mainLabel() const;
    QColor mainColour() const;
    QString textOf(const char* name) const;
    bool isShown(const char* name) const;

    // When QUINDLE_SCREENSHOT_DIR is set, saves `widget` (the route's screen by default) there as `name`.
    void screenshot(const QString& name, QWidget* widget = nullptr) const;
    static bool screenshotsWanted();

private:
    Options _options;
    std::unique_ptr<DeploymentOverride> _deployment;
};

} // namespace quindle::test
