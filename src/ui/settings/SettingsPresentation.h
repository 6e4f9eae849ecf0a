#pragma once

#include "account/Membership.h"
#include "account/MembershipStateNotifier.h"
#include "catalogue/VpnServer.h"
#include "vpn/VpnStatus.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// What the settings page shows and how its choices play out, decided from the values alone, so that
// every table can be checked without a widget.
namespace quindle::settings {

namespace texts {
inline const QString title = QStringLiteral("Settings");
inline const QString vpnSection = QStringLiteral("VPN");
inline const QString helpSection = QStringLiteral("Help");
inline const QString protocol = QStringLiteral("Protocol");
inline const QString disconnectToChange = QStringLiteral("Disconnect to change");
inline const QString pathfinder = QStringLiteral("Quindle Pathfinder");
inline const QString pathfinderSubtitle = QStringLiteral("Finds the connection that works on your network");
inline const QString disconnectToRun = QStringLiteral("Disconnect to run");
inline const QString autoConnect = QStringLiteral("Auto-connect on launch");
inline const QString noServerSelected = QStringLiteral("No server selected yet");
inline const QString connectsTo = QStringLiteral("Connects to ");
inline const QString killSwitch = QStringLiteral("Kill switch");
inline const QString killSwitchSubtitle = QStringLiteral("Block all traffic if the VPN drops");
inline const QString onlyOnIkev2 = QStringLiteral("Available only on IKEv2");
inline const QString documentation = QStringLiteral("Documentation");
inline const QString logOut = QStringLiteral("Log out");
inline const QString deleteAccount = QStringLiteral("Delete account");
inline const QString cancel = QStringLiteral("Cancel");

inline const QString enableKillSwitchTitle = QStringLiteral("Enable kill switch");
inline const QString enableKillSwitchText =
    QStringLiteral("If the VPN drops unexpectedly, all internet traffic is blocked until you reconnect — so nothing "
                   "leaks outside the tunnel.");
inline const QString switchesToIkev2 =
    QStringLiteral("The kill switch works with IKEv2, so your protocol will be switched to IKEv2.");
inline const QString enable = QStringLiteral("Enable");
inline const QString finderText = QStringLiteral(
    "Tries each protocol on %1 and connects you on the one that works best — handy where the usual ones are blocked. "
    "This can take up to a minute.");
inline const QString connectionDropped = QStringLiteral("Your current connection will be dropped while it tests.");
inline const QString start = QStringLiteral("Start");

inline const QString pickLocationFirst = QStringLiteral("Pick a location first");
inline const QString docsFailed = QStringLiteral("Could not open the documentation page");

inline const QString noEmail = QStringLiteral("—");
inline const QString premium = QStringLiteral("Premium");
inline const QString until = QStringLiteral("until ");
inline const QString noSubscription = QStringLiteral("No active subscription");
inline const QString subscribe = QStringLiteral("Subscribe");

inline const QString logOutMessage = QStringLiteral("Are you sure you want to log out?");
inline const QString deleteMessage = QStringLiteral(
    "This permanently deletes your Quindle account and all data associated with it. This cannot be undone.\n\n"
    "Deleting your account does not cancel an active subscription. To avoid further charges, cancel it in Settings "
    "→ Apple ID → Subscriptions on your Mac.");
inline const QString rateLimited = QStringLiteral("Too many attempts — please try again in a minute.");
inline const QString deletionFailed =
    QStringLiteral("Couldn't delete your account just now — check your connection and try again.");
} // namespace texts

// One entry of the protocol drop-down: its token and the line shown under "Protocol" while it is
// selected. The label is the transport table's.
struct ProtocolChoice {
    QStringView token;
    QStringView description;
};

// The drop-down's entries, in the order it lists them.
const std::array<ProtocolChoice, 5>& protocolChoices();
// The drop-down's label of a token; the token itself when it has none.
QString protocolLabel(const QString& token);
// The description of a token; nothing for a token that is not offered.
std::optional<QString> protocolDescription(const QString& token);

// The values the screen loads once and keeps.
struct _SettingsScreenState {
    std::optional<QString> email;
    bool autoConnect = false;
    // A current-transport value: "ikev2", "openvpn", "vless" or "hysteria2".
    QString transportFamily = QStringLiteral("ikev2");
    // "UDP" or "TCP".
    QString openVpnProtocol = QStringLiteral("UDP");
    bool killSwitch = false;
    std::optional<QString> versionLine;

    // The token the drop-down shows: the family, split by the OpenVPN protocol; anything unknown
    // counts as IKEv2.
    QString selectedToken() const;
    bool operator==(const _SettingsScreenState&) const = default;
};

// The family and OpenVPN protocol the screen shows after switching to `token`; the protocol is
// nothing where it keeps its value.
struct FamilyAfterSwitch {
    QString family;
    std::optional<QString> openVpnProtocol;
    bool operator==(const FamilyAfterSwitch&) const = default;
};
FamilyAfterSwitch familyAfterSwitch(const QString& token);

// The stored OpenVPN protocol as the screen reads it: only "TCP" is TCP.
QString openVpnProtocolFrom(const std::optional<QString>& stored);
// The kill switch shows on only where it can act: stored on and the current transport IKEv2.
bool killSwitchShownOn(bool stored, const QString& currentTransport);

// The row texts; nothing means the row shows its title alone.
std::optional<QString> protocolSubtitle(const QString& selectedToken, bool busy);
QString finderSubtitle(bool busy);
std::optional<QString> _autoConnectSubtitle(bool autoConnect, const VpnServer* selectedServer);
QString killSwitchSubtitle(const QString& selectedToken);
bool killSwitchAvailable(const QString& selectedToken);

// The kill switch applies to the live system at once only on a connected IKEv2 tunnel.
bool _ksAppliesNow(const QString& currentTransport, VpnStatus status);

QString killSwitchDialogText(bool onIkev2);
QString finderDialogText(const QString& serverName, bool tunnelActive);

// The account card.
QString emailText(const std::optional<QString>& email);
// The expiry in local time: "Mar 5, 2026".
QString _formatDate(const QDateTime& expiry);
QString planLine(const MembershipState& membership);
bool offersSubscription(const MembershipState& membership);

QString versionLine(const QString& version, const QString& buildNumber);

// What follows a confirmed deletion: the login route, or a message while the user stays signed in.
struct DeletionReaction {
    bool toLogin = false;
    QString message;
    bool operator==(const DeletionReaction&) const = default;
};
DeletionReaction deletionReaction(const std::optional<DeleteAccountOutcome>& outcome);

} // namespace quindle::settings
