#include "TrayPresentation.h"

#include "core/DisplayText.h"

namespace quindle::tray {

QString assetResource(const QString& asset)
{
    return QStringLiteral(":/assets/") + asset;
}

std::optional<QString> connectedCountry(const VpnManagerState& state)
{
    if (!state.connectedServer)
        return std::nullopt;
    return displayName(state.connectedServer->country);
}

namespace {
bool isKnown(const std::optional<QString>& country)
{
    return country && !country->isEmpty();
}

// Whether two servers are one and the same value, passed on from state to state, rather than two
// values that merely agree. Copies of one record share their texts' storage (Qt's implicit sharing)
// until one of them is changed; a record built anew, from the saved connection or a fresh list,
// has storage of its own even where its texts are equal. Comparing the texts instead would take an
// equal record built anew for no change, so it is not done: equal storage implies equal texts.
bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

bool sameServer(const std::optional<VpnServer>& a, const std::optional<VpnServer>& b)
{
    if (!a || !b)
        return !a && !b;
    return sameText(a->domain, b->domain) && sameText(a->name, b->name) && sameText(a->ip, b->ip) &&
           sameText(a->country, b->country) && sameText(a->countryCode, b->countryCode) && sameText(a->city, b->city);
}
} // namespace

TrayLook lookFor(VpnStatus status, const std::optional<QString>& country)
{
    if (status != VpnStatus::connected)
        return {assets::appIcon, QStringLiteral("Quindle — not connected")};
    QString toolTip = QStringLiteral("Quindle — connected");
    if (isKnown(country))
        toolTip += QStringLiteral(" · ") + *country;
    return {assets::connectedIcon, toolTip};
}

QList<TrayMenuEntry> menuFor(VpnStatus status)
{
    const QString toggle = status == VpnStatus::connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
    return {
        {keys::show, QStringLiteral("Show Quindle")}, {}, {keys::toggle, toggle}, {},
        {keys::quit, QStringLiteral("Quit Quindle")},
    };
}

std::optional<OverlayLook> overlayFor(VpnStatus status, const std::optional<QString>& country)
{
    if (status != VpnStatus::connected)
        return std::nullopt;
    return OverlayLook{assets::connectedOverlay,
                       isKnown(country) ? QStringLiteral("Connected to ") + *country : QStringLiteral("Connected")};
}

Command commandFor(Pointer pointer)
{
    switch (pointer) {
    case Pointer::leftDown:
        return Command::showWindow;
    case Pointer::rightDown:
        return Command::popUpMenu;
    case Pointer::leftUp:
    case Pointer::rightUp:
        return Command::none;
    }
    return Command::none;
}

Command commandForMenuKey(const QString& key)
{
    if (key == keys::show)
        return Command::showWindow;
    if (key == keys::toggle)
        return Command::toggleVpn;
    if (key == keys::quit)
        return Command::quit;
    return Command::none;
}

ToggleAction toggleActionFor(VpnStatus status, bool planActive, bool hasSelection)
{
    if (isActive(status))
        return ToggleAction::stopVpn;
    return planActive && hasSelection ? ToggleAction::startVpn : ToggleAction::showWindow;
}

bool needsSync(const std::optional<VpnManagerState>& previous, const VpnManagerState& next)
{
    if (!previous)
        return true;
    return previous->vpnStatus != next.vpnStatus || !sameServer(previous->connectedServer, next.connectedServer);
}

} // namespace quindle::tray
