#include "OpenvpnOutput.h"

#include <QLatin1String>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace quindle {

namespace {

const QLatin1String completion{"Initialization Sequence Completed"};
// openvpn's own wording when the tunnel is up but an address or route could not be set.
const QLatin1String completionWithErrors{"Initialization Sequence Completed With Errors"};
// What openvpn writes when the server refuses the credentials; a reason the server gave may follow
// after a comma.
const QLatin1String authRefusal{"AUTH: Received control message: AUTH_FAILED"};

// Messages that carry the peer's words: certificate checks name the certificate's subject, the
// peer's common name leads the "[name] Peer Connection Initiated" line and is named in what is sent
// to it, control messages and pushed options are shown as received (a control message openvpn does
// not know, whatever it says, and the parameters of an authentication it is asked to wait for), and
// a pushed option openvpn cannot take is quoted in the options error.
bool quotesThePeer(QStringView message)
{
    static const QLatin1String prefixes[] = {QLatin1String("VERIFY"),
                                             QLatin1String("["),
                                             QLatin1String("PUSH: "),
                                             QLatin1String("AUTH: "),
                                             QLatin1String("Pushed option"),
                                             QLatin1String("SENT CONTROL ["),
                                             QLatin1String("WARNING: Received unknown control message:"),
                                             QLatin1String("ignoring AUTH_PENDING parameter:")};
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [message](QLatin1String prefix) { return message.startsWith(prefix); }) ||
           message.contains(QLatin1String("[PUSH-OPTIONS]"));
}

struct LineRule {
    OpenvpnLine meaning;
    // The rule matches when all the texts of one of its alternatives are in the message.
    QList<QStringList> alternatives;
};

OpenvpnLine meaningOfOwnMessage(QStringView message)
{
    static const QList<LineRule> rules{
        {OpenvpnLine::AdapterNeedsRepair,
         {{QStringLiteral("ovpn-dco-win driver is missing")}, {QStringLiteral("tap-windows6 expected")}}},
        {OpenvpnLine::AdapterUnusable,
         {{QStringLiteral("There are no"), QStringLiteral("adapters")},
          {QStringLiteral("Cannot load")},
          {QStringLiteral("DiInstallDevice")}}},
        {OpenvpnLine::ConnectionLost,
         {{QStringLiteral("SIGUSR1")}, {QStringLiteral("Connection reset")}, {QStringLiteral("WSAECONNRESET")}}},
    };
    for (const LineRule& rule : rules)
        for (const QStringList& texts : rule.alternatives)
            if (std::all_of(texts.cbegin(), texts.cend(), [&](const QString& text) { return message.contains(text); }))
                return rule.meaning;
    return OpenvpnLine::Other;
}

} // namespace

QStringView openvpnMessage(QStringView line)
{
    static const QRegularExpression stamp(QStringLiteral("\\A\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d(?: us=\\d+)? "));
    const QRegularExpressionMatch match = stamp.match(line);
    QStringView message = match.hasMatch() ? line.sliced(match.capturedLength()) : line;
    while (!message.isEmpty() && message.back().isSpace())
        message.chop(1);
    return message;
}

OpenvpnLine classifyOpenvpnLine(QStringView line)
{
    const QStringView message = openvpnMessage(line);
    if (message == completion || message.startsWith(completionWithErrors))
        return OpenvpnLine::Completed;
    if (message == authRefusal || (message.startsWith(authRefusal) && message.at(authRefusal.size()) == u','))
        return OpenvpnLine::AuthFailed;
    if (quotesThePeer(message))
        return OpenvpnLine::Other;
    return meaningOfOwnMessage(message);
}

} // namespace quindle
