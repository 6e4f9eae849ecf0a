#pragma once

#include "Samples.h"
#include "ScriptedNativeVpnChannel.h"
#include "ScriptedVpnDriver.h"
#include "ShellRig.h"
#include "settings/SettingsScreen.h"
#include "storage/PreferenceKeys.h"

#include <QTest>
#include <QVariant>

#include <initializer_list>
#include <string>

class QAbstractButton;

namespace quindle {
class ModernDialog;
class SettingsAlertDialog;
} // namespace quindle

namespace quindle::test {

// Every wait of the page's finder shortened, so that a run takes milliseconds.
SettingsTimings quickSettingsTimings();

// A signed-in device whose route "/home" is the settings page alone, with scripted tunnel drivers,
// a scripted host channel for the kill switch, and a backend that serves the locations a test
// asks for. The page is shown at the size it has in the window at its start size.
class SettingsRig {
public:
    // The page's size in the window at the window's start size: 900 x 700 less the 70 px rail.
    static constexpr QSize pageSize{830, 700};
    // The same at the window's minimum size, which also loses the 32 px caption strip.
    static constexpr QSize minimumPageSize{830, 668};

    // Unless told otherwise, the device is signed in as ada@example.com with an active plan.
    explicit SettingsRig(const QString& transport = QStringLiteral("ikev2"), bool signedIn = true,
                         SettingsTimings timings = quickSettingsTimings());
    ~SettingsRig();

    // Declared first: every driver the page's VPN manager gets is a scripted one.
    ScriptedDriverFactory drivers;
    ScriptedNativeVpnChannel host;
    ShellRig shell;

    // Serves these locations (by domain) from the general list, each offering `protocols`, and an
    // OpenVPN configuration for each from both configuration lists.
    void serveLocations(const std::vector<std::string>& domains,
                        std::initializer_list<const char*> protocols = samples::everyProtocol);
    // Opens the page and lets its loads complete.
    SettingsScreen* open();
    SettingsScreen* screen() const;

    std::shared_ptr<VPNManagerNotifier> vpn();
    // The selected location, once the first list has arrived.
    VpnServerPtr waitForSelection();
    // Starts a tunnel to the selected location and brings it to `status`.
    void reach(VpnStatus status);

    // A stored preference as it is on record now; invalid when absent.
    static QVariant stored(const PreferenceKey& key);
    // Stands for a preferences file that was damaged after the page had loaded it.
    static void damagePreferences();
    // One of `messages` tells of the damaged file.
    static bool hasDamageMessage(const QStringList& messages);
    // Requests that reached the backend API at `path`.
    int requestsTo(const QString& path) const;
    QStringList hostCalls() const;

    // The question open over the page (waits for it), or null after the wait.
    SettingsAlertDialog* waitForAlert() const;
    ModernDialog* waitForModernDialog() const;
    // Presses a named button of a dialog; false when it is not there, hidden or disabled.
    static bool press(QWidget* dialog, const char* name);
};

// Saves `widget` as <name>.png into QUINDLE_SCREENSHOT_DIR, when that is set; with `popup`, the popup
// (a dialog or a menu) is drawn over it where it stands on the screen.
void saveScreenshot(QWidget* widget, const QString& name, QWidget* popup = nullptr);

} // namespace quindle::test
