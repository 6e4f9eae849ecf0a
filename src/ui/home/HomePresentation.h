#pragma once

#include "brand/GeoPoint.h"
#include "catalogue/PublicIpProvider.h"
#include "catalogue/VpnServer.h"
#include "vpn/VpnManagerState.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

// What the dashboard's connection panel shows and what its reactions do, decided from the state
// alone, so that every table can be checked without a widget.
namespace quindle::home {

namespace texts {
inline const QString connect = QStringLiteral("Connect");
inline const QString connected = QStringLiteral("Connected");
inline const QString connecting = QStringLiteral("Connecting…");
inline const QString disconnecting = QStringLiteral("Disconnecting…");
inline const QString subscribe = QStringLiteral("Subscribe to connect");
inline const QString noServerTitle = QStringLiteral("Select a server");
inline const QString noServerSubtitle = QStringLiteral("Pick a location from the list");
inline const QString selectFirst = QStringLiteral("Please select a server first");
inline const QString protocol = QStringLiteral("Protocol");
inline const QString connectedFor = QStringLiteral("Connected for");
inline const QString yourIp = QStringLiteral("Your IP");
inline const QString waiting = QStringLiteral("…");
inline const QString none = QStringLiteral("—");
inline const QString connectionLog = QStringLiteral("Connection log");
inline const QString emptyLog = QStringLiteral("Activity will appear here once you connect.");
inline const QString copy = QStringLiteral("Copy");
inline const QString copied = QStringLiteral("Copied");
inline const QString close = QStringLiteral("Close");
inline const QString bannerTitle = QStringLiteral("VPN connection lost");
inline const QString bannerText = QStringLiteral("Internet is blocked by the kill switch to keep you protected.");
inline const QString reconnect = QStringLiteral("Reconnect to VPN");
inline const QString restoreInternet = QStringLiteral("Restore Internet (No VPN)");
inline const QString promotionTitle = QStringLiteral("Find a protocol that works");
inline const QString promotionBody =
    QStringLiteral("Quindle Pathfinder tests each protocol on your location and connects you on the first one that "
                   "works — great where the usual ones are blocked. Takes about a minute.");
inline const QString promotionDismiss = QStringLiteral("Maybe later");
inline const QString troubleTitle = QStringLiteral("Trouble connecting?");
inline const QString troubleBody = QStringLiteral("The current protocol may be blocked on your network. Quindle "
                                                  "Pathfinder can test them all and connect you on one that works.");
inline const QString troubleDismiss = QStringLiteral("Not now");
} // namespace texts

// Colours of meaning on the dashboard that the shared palette does not name.
namespace palette {
inline const QColor warningOrange{0xFF, 0x95, 0x00};
inline const QColor quietGrey{0x98, 0xA2, 0xB3};
} // namespace palette

struct MainButtonLook {
    QString label;
    QColor colour;
    bool operator==(const MainButtonLook&) const = default;
};

// The label and colour the one-second lock after a press shows instead of the status's own.
struct ButtonOverride {
    QString label;
    QColor colour;
    bool operator==(const ButtonOverride&) const = default;
};

// What a press of the main button does.
enum class PressAction {
    // End (or abandon) the tunnel.
    stop,
    // Clear the failed tunnel first, then connect.
    stopThenConnect,
    connect,
};

MainButtonLook mainButtonLook(VpnStatus status, bool hasPlan, const std::optional<QString>& labelOverride = {},
                              const std::optional<QColor>& colourOverride = {});
PressAction pressActionFor(VpnStatus status);
// The override a press sets: the way the tunnel is going, when the press really moves it; nothing
// for a press that only opens the subscription page or asks for a selection.
std::optional<ButtonOverride> pressOverride(VpnStatus status, bool hasPlan, bool hasSelection);

// The location the panel is about: the tunnel's server while one is engaged, otherwise the selection.
const VpnServer* displayServer(const VpnManagerState& vpn, const VpnServer* selection);
QString titleFor(const VpnServer* display);

struct SubtitleLook {
    // Empty: no flag.
    QString flagCode;
    QString text;
    bool operator==(const SubtitleLook&) const = default;
};
SubtitleLook subtitleFor(const VpnServer* display);

// Where the globe turns; nothing leaves it without a marker.
std::optional<GeoPoint> globePlace(const VpnServer* display);

enum class IpIcon { lockedGreen, unlockedOrange, lockedGrey };
struct IpLook {
    QString value;
    IpIcon icon;
    bool operator==(const IpLook&) const = default;
};
// `lookup` is the public-address lookup's state while it is watched, nothing otherwise.
IpLook ipLookFor(VpnStatus status, const VpnServer* display, const std::optional<PublicIpState>& lookup);
QColor ipIconColour(IpIcon icon);

// The label of the current transport ("openvpn" told apart by the saved OpenVPN protocol).
QString protocolLabel(const QString& transport, const QString& ovpnProtocol);
// The saved OpenVPN protocol as the panel keeps it: "TCP" only for "TCP".
QString ovpnProtocolFrom(const std::optional<QString>& saved);

enum class FirstInfoRow { protocol, connectedFor };
FirstInfoRow firstInfoRow(VpnStatus status, bool hasConnectedSince);

// What the screen's reactions keep and the panel shows of it.
struct ScreenState {
    // The saved OpenVPN protocol, as ovpnProtocolFrom() keeps it.
    QString ovpnProtocol = QStringLiteral("UDP");
    bool killSwitchBanner = false;
    // The main button's lock after a press, and what it shows meanwhile.
    bool busy = false;
    std::optional<ButtonOverride> buttonOverride;
    std::optional<QDateTime> connectedSince;
};

// Everything the connection panel shows.
struct PanelLook {
    // The kill-switch banner stands in for the globe.
    bool banner = false;
    std::optional<GeoPoint> globePlace;
    bool connected = false;
    QString title;
    SubtitleLook subtitle;
    MainButtonLook button;
    bool buttonLocked = false;
    FirstInfoRow firstRow = FirstInfoRow::protocol;
    // Set whenever the first row is the time connected.
    QDateTime connectedSince;
    QString protocol;
    IpLook ip;
};
// `lookup` as for ipLookFor(); `transport` is the current transport's token.
PanelLook panelLook(const VpnManagerState& vpn, const VpnServer* selection, bool hasPlan, const ScreenState& screen,
                    const QString& transport, const std::optional<PublicIpState>& lookup);

// What one replacement of the tunnel state sets off, given the status before (nothing for the
// first replacement the screen sees) and after.
struct StatusReaction {
    // Keep the connection's start time in step.
    bool trackConnectedSince = false;
    // The tunnel has just come up (it was neither connected nor reasserting before).
    bool cameUp = false;
    // The tunnel was connected (or reasserting) and is neither any more.
    bool wentDown = false;
    enum class SlowTimer { keep, restart, cancel } slowTimer = SlowTimer::cancel;
    bool clearTroubleOffered = false;
    // A connection attempt ended in an error.
    bool offerTrouble = false;
    bool operator==(const StatusReaction&) const = default;
};
StatusReaction statusReaction(const std::optional<VpnStatus>& previous, VpnStatus next);

// Whether a tunnel that went down raises the kill-switch banner and brings the window back: a stop
// somebody asked for is no lost connection.
bool raisesKillSwitchBanner(bool killSwitchArmed, bool stopRequested, bool finderOpen, bool held);

} // namespace quindle::home
