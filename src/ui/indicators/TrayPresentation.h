#pragma once

#include "vpn/VpnManagerState.h"

#include <QList>
#include <QString>

#include <optional>

// What the tray and the taskbar overlay show and do, decided from the tunnel's state alone, so that
// it can be checked without a tray.
namespace quindle::tray {

namespace keys {
inline const QString show = QStringLiteral("show");
inline const QString toggle = QStringLiteral("toggle");
inline const QString quit = QStringLiteral("quit");
} // namespace keys

// Asset paths, relative to the application's asset folder.
namespace assets {
inline const QString appIcon = QStringLiteral("images/icons/app_icon.ico");
inline const QString connectedIcon = QStringLiteral("images/icons/app_icon_connected.ico");
inline const QString connectedOverlay = QStringLiteral("images/icons/connected_overlay.ico");
} // namespace assets

// Where an asset of the list above is found at run time.
QString assetResource(const QString& asset);

struct TrayLook {
    QString icon;
    QString toolTip;
    bool operator==(const TrayLook&) const = default;
};

// An empty key is a separator.
struct TrayMenuEntry {
    QString key;
    QString label;
    bool isSeparator() const { return key.isEmpty(); }
    bool operator==(const TrayMenuEntry&) const = default;
};

struct OverlayLook {
    QString icon;
    QString description;
    bool operator==(const OverlayLook&) const = default;
};

enum class Pointer { leftDown, leftUp, rightDown, rightUp };
enum class Command { none, showWindow, popUpMenu, toggleVpn, quit };
enum class ToggleAction { stopVpn, startVpn, showWindow };

// The country of the state's server, when there is one.
std::optional<QString> connectedCountry(const VpnManagerState& state);

TrayLook lookFor(VpnStatus status, const std::optional<QString>& country);
QList<TrayMenuEntry> menuFor(VpnStatus status);
// Nothing while not connected: the overlay is removed.
std::optional<OverlayLook> overlayFor(VpnStatus status, const std::optional<QString>& country);

Command commandFor(Pointer pointer);
Command commandForMenuKey(const QString& key);

// What the menu's Connect / Disconnect does. A tunnel on its way up counts as up, whatever the
// label said.
ToggleAction toggleActionFor(VpnStatus status, bool planActive, bool hasSelection);
// Whether a replacement of the tunnel state is one the tray follows: a new status, or a connected
// server that is another value than before, even one whose fields are all equal. Log lines alone
// are not.
bool needsSync(const std::optional<VpnManagerState>& previous, const VpnManagerState& next);

} // namespace quindle::tray
