#include "SettingsPresentation.h"

#include "catalogue/TransportTokens.h"
#include "core/DisplayText.h"

#include <algorithm>

namespace quindle::settings {

namespace {
constexpr std::array<ProtocolChoice, 5> choices{{
    {tokens::ikev2, u"Recommended"},
    {tokens::openvpnUdp, u"Faster · UDP, may be blocked"},
    {tokens::openvpnTcp, u"Reliable · TCP/443 through firewalls"},
    {tokens::hysteria2, u"Obfuscated (QUIC) · restricted networks"},
    {tokens::vless, u"Obfuscated (TCP/443) · best for DPI"},
}};

// English month abbreviations, whatever the system's language.
constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const QString paragraphBreak = QStringLiteral("\n\n");
} // namespace

const std::array<ProtocolChoice, 5>& protocolChoices()
{
    return choices;
}

QString protocolLabel(const QString& token)
{
    const TransportToken* entry = TransportTokens::find(token);
    return entry ? entry->homeLabel.toString() : token;
}

// The token has to match a table entry exactly. protocolSubtitle() passes the empty result on,
// which leaves the row with its title alone.
std::optional<QString> protocolDescription(const QString& token)
{
    const auto found =
        std::find_if(choices.begin(), choices.end(), [&token](const ProtocolChoice& c) { return c.token == token; });
    if (found == choices.end())
        return std::nullopt;
    return found->description.toString();
}

// Family "openvpn" with "TCP" gives the openvpnTcp token, and with any other protocol value
// openvpnUdp. The other families ignore openVpnProtocol.
QString _SettingsScreenState::selectedToken() const
{
    if (transportFamily == tokens::openvpn)
        return (openVpnProtocol == tokens::tcp ? tokens::openvpnTcp : tokens::openvpnUdp).toString();
    if (transportFamily == tokens::hysteria2 || transportFamily == tokens::vless)
        return transportFamily;
    return tokens::ikev2.toString();
}

FamilyAfterSwitch familyAfterSwitch(const QString& token)
{
    if (token == tokens::openvpnUdp)
        return {tokens::openvpn.toString(), tokens::udp.toString()};
    if (token == tokens::openvpnTcp)
        return {tokens::openvpn.toString(), tokens::tcp.toString()};
    if (token == tokens::hysteria2 || token == tokens::vless)
        return {token, std::nullopt};
    // An unknown token ends up as IKEv2, the same fallback selectedToken() uses, so both
    // directions agree.
    return {tokens::ikev2.toString(), std::nullopt};
}

QString openVpnProtocolFrom(const std::optional<QString>& stored)
{
    // An empty optional compares unequal to the TCP token, so a missing value reads as UDP, as
    // does text in another letter case.
    return (stored == tokens::tcp ? tokens::tcp : tokens::udp).toString();
}

bool killSwitchShownOn(bool stored, const QString& currentTransport)
{
    return stored && currentTransport == tokens::ikev2;
}

std::optional<QString> protocolSubtitle(const QString& selectedToken, bool busy)
{
    // Busy wins over the description, because the reason for the lock matters more than the
    // protocol's merits.
    if (busy)
        return texts::disconnectToChange;
    return protocolDescription(selectedToken);
}

QString finderSubtitle(bool busy)
{
    return busy ? texts::disconnectToRun : texts::pathfinderSubtitle;
}

std::optional<QString> _autoConnectSubtitle(bool autoConnect, const VpnServer* selectedServer)
{
    if (!autoConnect)
        return std::nullopt;
    if (!selectedServer)
        return texts::noServerSelected;
    return texts::connectsTo + displayName(selectedServer->name);
}

QString killSwitchSubtitle(const QString& selectedToken)
{
    return killSwitchAvailable(selectedToken) ? texts::killSwitchSubtitle : texts::onlyOnIkev2;
}

bool killSwitchAvailable(const QString& selectedToken)
{
    return selectedToken == tokens::ikev2;
}

bool _ksAppliesNow(const QString& currentTransport, VpnStatus status)
{
    return currentTransport == tokens::ikev2 && status == VpnStatus::connected;
}

QString killSwitchDialogText(bool onIkev2)
{
    return onIkev2 ? texts::enableKillSwitchText
                   : texts::enableKillSwitchText + paragraphBreak + texts::switchesToIkev2;
}

QString finderDialogText(const QString& serverName, bool tunnelActive)
{
    const QString text = texts::finderText.arg(displayName(serverName));
    return tunnelActive ? text + paragraphBreak + texts::connectionDropped : text;
}

QString emailText(const std::optional<QString>& email)
{
    const QString shown = email ? displayName(*email) : QString();
    return shown.isEmpty() ? texts::noEmail : shown;
}

QString _formatDate(const QDateTime& expiry)
{
    // The expiry must be valid: month() of an invalid date is 0, and the index below would fall
    // outside the table. planLine() checks this first. Converting to local time can move the day:
    // 23:30 UTC on March 5 is March 6 at UTC+2.
    const QDate date = expiry.toLocalTime().date();
    return QStringLiteral("%1 %2, %3")
        .arg(QLatin1String(months[static_cast<std::size_t>(date.month() - 1)]))
        .arg(date.day())
        .arg(date.year());
}

QString planLine(const MembershipState& membership)
{
    if (!membership.isActive)
        return texts::noSubscription;
    const QString product = membership.productName ? displayName(*membership.productName) : QString();
    QString line = product.isEmpty() ? texts::premium : product;
    if (membership.expiresAt && membership.expiresAt->isValid())
        line += QStringLiteral(" · ") + texts::until + _formatDate(*membership.expiresAt);
    return line;
}

bool offersSubscription(const MembershipState& membership)
{
    return !membership.isActive;
}

QString versionLine(const QString& version, const QString& buildNumber)
{
    return QStringLiteral("Version ") + version + QStringLiteral(" (") + buildNumber + QStringLiteral(")");
}

DeletionReaction deletionReaction(const std::optional<DeleteAccountOutcome>& outcome)
{
    // An empty outcome equals none of the enumerators, so it passes both tests and gets the
    // general failure message at the end.
    if (outcome == DeleteAccountOutcome::deleted || outcome == DeleteAccountOutcome::unauthorized)
        return {true, {}};
    if (outcome == DeleteAccountOutcome::rateLimited)
        return {false, texts::rateLimited};
    return {false, texts::deletionFailed};
}

} // namespace quindle::settings
