/*
 * Turns the tunnel's state, the selection and the screen's own state into plain values: what the
 * panel shows, what a press does and what a status change sets off. The functions keep nothing
 * between calls, so the same input gives the same answer. panelLook() picks the server to show
 * once and feeds it to the title, subtitle, globe and address, which keeps them about the same
 * location. statusReaction() works on a pair of statuses, so its caller has to remember the
 * previous one.
 */
#include "HomePresentation.h"

#include "brand/TvPlaces.h"
#include "catalogue/TransportTokens.h"
#include "core/DisplayText.h"
#include "theme/Colors.h"

namespace quindle::home {

// Label and colour are chosen separately, and an override wins over the status for each. Without a
// plan an idle tunnel reads "Subscribe to connect", but one already connected still reads
// "Connected" in green, because an engaged status counts as much as a plan.
MainButtonLook mainButtonLook(VpnStatus status, bool hasPlan, const std::optional<QString>& labelOverride,
                              const std::optional<QColor>& colourOverride)
{
    QString label = texts::subscribe;
    if (labelOverride) {
        label = *labelOverride;
    } else if (hasPlan || isEngaged(status)) {
        switch (status) {
        case VpnStatus::connected:
            label = texts::connected;
            break;
        case VpnStatus::connecting:
            label = texts::connecting;
            break;
        case VpnStatus::disconnecting:
            label = texts::disconnecting;
            break;
        default:
            label = texts::connect;
            break;
        }
    }
    QColor colour = colors::brandBlue;
    if (colourOverride)
        colour = *colourOverride;
    else if (status == VpnStatus::connected)
        colour = colors::connectedGreen;
    else if (status == VpnStatus::disconnecting)
        colour = colors::alertRed;
    return {label, colour};
}

PressAction pressActionFor(VpnStatus status)
{
    if (isEngaged(status))
        return PressAction::stop;
    // A failed tunnel is not engaged, yet it is stopped before the new attempt.
    return status == VpnStatus::error ? PressAction::stopThenConnect : PressAction::connect;
}

std::optional<ButtonOverride> pressOverride(VpnStatus status, bool hasPlan, bool hasSelection)
{
    if (isEngaged(status))
        return ButtonOverride{texts::disconnecting, colors::alertRed};
    if (hasPlan && hasSelection)
        return ButtonOverride{texts::connecting, colors::brandBlue};
    // Nothing is overridden here, so the button keeps its status's own look during the lock.
    return std::nullopt;
}

// The result points into `vpn` or is `selection` itself, so it must not be kept longer than they
// are. An engaged tunnel that has no server recorded falls back to the selection.
const VpnServer* displayServer(const VpnManagerState& vpn, const VpnServer* selection)
{
    if (isEngaged(vpn.vpnStatus) && vpn.connectedServer)
        return &*vpn.connectedServer;
    return selection;
}

QString titleFor(const VpnServer* display)
{
    if (!display)
        return texts::noServerTitle;
    // A city of nothing but line breaks or direction marks is no city.
    const QString city = displayName(display->city);
    return city.isEmpty() ? displayName(display->name) : city;
}

SubtitleLook subtitleFor(const VpnServer* display)
{
    if (!display)
        return {{}, texts::noServerSubtitle};
    return {display->countryCode, displayName(display->country)};
}

std::optional<GeoPoint> globePlace(const VpnServer* display)
{
    return display ? TvPlaces::forServer(*display) : std::nullopt;
}

// Connected, the address is the server's own and no lookup is consulted. While the public address
// is watched, a missing or unfinished lookup shows "…", and a finished one without an address
// shows "—". Any other status shows "…" with the grey lock.
IpLook ipLookFor(VpnStatus status, const VpnServer* display, const std::optional<PublicIpState>& lookup)
{
    if (status == VpnStatus::connected)
        return {display ? displayName(display->ip) : texts::none, IpIcon::lockedGreen};
    if (watchesPublicIp(status)) {
        // The lookup itself never fails: a failed one completes without an address.
        if (!lookup || lookup->loading)
            return {texts::waiting, IpIcon::unlockedOrange};
        // The lookup service's answer is shown as it came, but on the row's one line.
        return {lookup->address ? displayName(*lookup->address) : texts::none, IpIcon::unlockedOrange};
    }
    return {texts::waiting, IpIcon::lockedGrey};
}

QColor ipIconColour(IpIcon icon)
{
    switch (icon) {
    case IpIcon::lockedGreen:
        return colors::connectedGreen;
    case IpIcon::unlockedOrange:
        return palette::warningOrange;
    case IpIcon::lockedGrey:
        break;
    }
    return palette::quietGrey;
}

QString protocolLabel(const QString& transport, const QString& ovpnProtocol)
{
    // IKEv2 is the starting point, so an unknown transport gets its label. For OpenVPN, anything
    // but the TCP token counts as UDP.
    QStringView token = tokens::ikev2;
    if (transport == tokens::openvpn)
        token = ovpnProtocol == tokens::tcp ? tokens::openvpnTcp : tokens::openvpnUdp;
    else if (transport == tokens::hysteria2 || transport == tokens::vless)
        token = transport;
    return TransportTokens::orIkev2(token).homeLabel.toString();
}

QString ovpnProtocolFrom(const std::optional<QString>& saved)
{
    return (saved == tokens::tcp ? tokens::tcp : tokens::udp).toString();
}

FirstInfoRow firstInfoRow(VpnStatus status, bool hasConnectedSince)
{
    // A connection whose start time has not been loaded yet shows the protocol row until it has.
    return status == VpnStatus::connected && hasConnectedSince ? FirstInfoRow::connectedFor : FirstInfoRow::protocol;
}

PanelLook panelLook(const VpnManagerState& vpn, const VpnServer* selection, bool hasPlan, const ScreenState& screen,
                    const QString& transport, const std::optional<PublicIpState>& lookup)
{
    const VpnStatus status = vpn.vpnStatus;
    const VpnServer* display = displayServer(vpn, selection);
    const std::optional<ButtonOverride>& override = screen.buttonOverride;
    PanelLook look;
    look.banner = screen.killSwitchBanner;
    look.globePlace = globePlace(display);
    look.connected = status == VpnStatus::connected;
    look.title = titleFor(display);
    look.subtitle = subtitleFor(display);
    look.button = mainButtonLook(status, hasPlan, override ? std::optional(override->label) : std::nullopt,
                                 override ? std::optional(override->colour) : std::nullopt);
    look.buttonLocked = screen.busy;
    look.firstRow = firstInfoRow(status, screen.connectedSince.has_value());
    // firstInfoRow() answers connectedFor only when a start time exists, so the optional is never
    // empty here.
    if (look.firstRow == FirstInfoRow::connectedFor)
        look.connectedSince = *screen.connectedSince;
    look.protocol = protocolLabel(transport, screen.ovpnProtocol);
    look.ip = ipLookFor(status, display, lookup);
    return look;
}

StatusReaction statusReaction(const std::optional<VpnStatus>& previous, VpnStatus next)
{
    StatusReaction reaction;
    // A reasserting tunnel is the connection being kept, not lost: it neither ends the connection
    // nor, once it is back, starts a new one.
    const auto up = [](std::optional<VpnStatus> status) {
        // With no previous status both comparisons are false, so a first status of connected
        // counts as coming up.
        return status == VpnStatus::connected || status == VpnStatus::reasserting;
    };
    const bool isConnected = next == VpnStatus::connected;
    reaction.trackConnectedSince = !previous || *previous != next;
    reaction.cameUp = !up(previous) && isConnected;
    // From connected to disconnecting this is true; from disconnecting to disconnected it is
    // false, so one loss is reported once. It is set before the early return below, as a tunnel
    // can also go from connected straight to connecting.
    reaction.wentDown = up(previous) && !up(next);
    if (next == VpnStatus::connecting) {
        // A repeated connecting keeps the clock of the attempt already under way.
        reaction.slowTimer =
            previous == VpnStatus::connecting ? StatusReaction::SlowTimer::keep : StatusReaction::SlowTimer::restart;
        return reaction;
    }
    reaction.slowTimer = StatusReaction::SlowTimer::cancel;
    reaction.clearTroubleOffered = isConnected;
    // Only a failure straight out of connecting counts; an established connection that ends in an
    // error makes no offer.
    reaction.offerTrouble = next == VpnStatus::error && previous == VpnStatus::connecting;
    return reaction;
}

bool raisesKillSwitchBanner(bool killSwitchArmed, bool stopRequested, bool finderOpen, bool held)
{
    return killSwitchArmed && !stopRequested && !finderOpen && !held;
}

} // namespace quindle::home
