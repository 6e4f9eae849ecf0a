// What the connection panel shows and what a change of the tunnel's status sets off, from the state
// alone: the main button, the location shown, "Your IP", the protocol label and the reactions.
#include "AccountFixture.h"
#include "home/HomePresentation.h"
#include "theme/Colors.h"

#include <QTest>

using namespace quindle;
using namespace quindle::home;
using test::text;

// Needed for the columns of the data tables, at global scope as the macro demands. The optional
// types are declared too, so that a row can hold "no previous status" or "nothing saved" as
// something different from any value.
Q_DECLARE_METATYPE(quindle::home::PressAction)
Q_DECLARE_METATYPE(quindle::home::IpIcon)
Q_DECLARE_METATYPE(quindle::home::StatusReaction)
Q_DECLARE_METATYPE(std::optional<quindle::VpnStatus>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

using S = VpnStatus;
// For the tests that claim something whatever the status. The list is kept by hand, so a status
// added to VpnStatus is covered by them only once it is added here.
const QList<S> everyStatus{S::disconnected, S::connecting, S::connected, S::disconnecting,
                           S::reasserting,  S::error,      S::invalid,   S::unknown};

// Taken from the palette, so these tests fix which colour is chosen and not its exact shade.
const QColor blue = colors::brandBlue;
const QColor green = colors::connectedGreen;
const QColor red = colors::alertRed;

// Builds a server whose texts all follow from the id. The last number of the address is the id's
// length, so "a" ends in 1 and "bb" in 2; two ids of equal length would share an address and could
// not be told apart by it.
VpnServer place(const QString& id, const QString& city, const QString& country, const QString& code)
{
    return VpnServer{.domain = id + text(".quindle.example"),
                     .ip = text("198.51.100.") + QString::number(id.size()),
                     .name = text("Location ") + id,
                     .countryCode = code,
                     .city = city,
                     .country = country};
}

// Amsterdam serves as the tunnel's server and Tokyo as the selection, so a title shows at once
// which of the two was picked.
const VpnServer amsterdam = place(text("a"), text("Amsterdam"), text("Netherlands"), text("NL"));
const VpnServer tokyo = place(text("bb"), text("Tokyo"), text("Japan"), text("JP"));

} // namespace

class HomePresentationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- the main button ----

    void mainButtonByStatusAndPlan_data()
    {
        // One row feeds two functions, mainButtonLook and pressActionFor. The plan affects the
        // label alone, and only in the first three rows; colour and press action are the same with
        // and without one.
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<QString>("withPlan");
        QTest::addColumn<QString>("withoutPlan");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<PressAction>("press");
        const QString connect = text("Connect");
        const QString subscribe = text("Subscribe to connect");
        QTest::newRow("disconnected") << S::disconnected << connect << subscribe << blue << PressAction::connect;
        QTest::newRow("invalid") << S::invalid << connect << subscribe << blue << PressAction::connect;
        // An error looks just like disconnected, but a press has to stop before it connects again.
        QTest::newRow("error") << S::error << connect << subscribe << blue << PressAction::stopThenConnect;
        // An engaged tunnel reads its status whatever the plan: the user must be able to end it.
        QTest::newRow("connecting") << S::connecting << text("Connecting…") << text("Connecting…") << blue
                                    << PressAction::stop;
        QTest::newRow("connected") << S::connected << text("Connected") << text("Connected") << green
                                   << PressAction::stop;
        QTest::newRow("disconnecting") << S::disconnecting << text("Disconnecting…") << text("Disconnecting…") << red
                                       << PressAction::stop;
        // For this status and the next, the label and the action do not go together: the button
        // reads "Connect" with or without a plan, while a press stops the tunnel.
        QTest::newRow("reasserting") << S::reasserting << connect << connect << blue << PressAction::stop;
        QTest::newRow("unknown") << S::unknown << connect << connect << blue << PressAction::stop;
    }

    void mainButtonByStatusAndPlan()
    {
        QFETCH(VpnStatus, status);
        QFETCH(QString, withPlan);
        QFETCH(QString, withoutPlan);
        QFETCH(QColor, colour);
        QFETCH(PressAction, press);
        // The calls leave out the override arguments, so the look comes from status and plan
        // alone.
        QCOMPARE(mainButtonLook(status, true), (MainButtonLook{withPlan, colour}));
        QCOMPARE(mainButtonLook(status, false), (MainButtonLook{withoutPlan, colour}));
        QCOMPARE(pressActionFor(status), press);
    }

    void overrideWinsOverTheStatus()
    {
        // An override replaces label and colour together. Even a connected tunnel, otherwise
        // green, has to show "Connecting…" in blue when told to, and a missing plan must not bring
        // back "Subscribe to connect".
        for (S status : everyStatus) {
            QCOMPARE(mainButtonLook(status, false, text("Connecting…"), blue),
                     (MainButtonLook{text("Connecting…"), blue}));
            QCOMPARE(mainButtonLook(status, true, text("Disconnecting…"), red),
                     (MainButtonLook{text("Disconnecting…"), red}));
        }
    }

    // Covers the text shown right after a press. It follows what the press sets off: stopping
    // needs neither plan nor selection, while connecting needs both.
    void pressOverrideFollowsWhereThePressGoes_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("plan");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<QString>("label"); // empty: no override
        QTest::addColumn<QColor>("colour");
        // Five statuses with and without a plan give ten rows. The selection is false in all of
        // them, to show that ending a tunnel does not depend on it.
        for (S status : {S::connecting, S::connected, S::disconnecting, S::reasserting, S::unknown})
            for (bool plan : {true, false})
                QTest::addRow("%s, plan %d", qPrintable(statusName(status)), plan)
                    << status << plan << false << text("Disconnecting…") << red;
        for (S status : {S::disconnected, S::invalid, S::error}) {
            // For these statuses the override appears only with both a plan and a selection; the
            // two rows that follow take away one at a time.
            QTest::addRow("%s, plan and selection", qPrintable(statusName(status)))
                << status << true << true << text("Connecting…") << blue;
            // The press only opens the subscription page or asks for a location: the label stays.
            QTest::addRow("%s, no selection", qPrintable(statusName(status)))
                << status << true << false << QString() << QColor();
            QTest::addRow("%s, no plan", qPrintable(statusName(status)))
                << status << false << true << QString() << QColor();
        }
    }

    void pressOverrideFollowsWhereThePressGoes()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, plan);
        QFETCH(bool, selection);
        QFETCH(QString, label);
        QFETCH(QColor, colour);
        const std::optional<ButtonOverride> override = pressOverride(status, plan, selection);
        // An empty label means that no override may be returned at all. The invalid QColor in
        // those rows only fills the column and is not compared.
        if (label.isEmpty())
            QVERIFY(!override);
        else
            QCOMPARE(override, std::optional(ButtonOverride{label, colour}));
    }

    // ---- the location shown ----

    void displayServerIsTheTunnelsWhileEngaged_data()
    {
        // While the tunnel is engaged, its own server is shown in preference to the selection, so
        // choosing another location does not change what the panel says about the running
        // connection.
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("tunnelServer");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<QString>("title"); // null: nothing shown
        for (S status : {S::connecting, S::connected, S::disconnecting, S::reasserting, S::unknown}) {
            QTest::addRow("%s to A, B selected", qPrintable(statusName(status)))
                << status << true << true << text("Amsterdam");
            // An engaged tunnel can lack a known server, in which case the selection is shown
            // instead of nothing.
            QTest::addRow("%s without a server", qPrintable(statusName(status)))
                << status << false << true << text("Tokyo");
        }
        // The last attempt's server stays in the state after an error; the panel is about the selection again.
        for (S status : {S::disconnected, S::invalid, S::error})
            QTest::addRow("%s after A, B selected", qPrintable(statusName(status)))
                << status << true << true << text("Tokyo");
        // With neither server displayServer returns null, and titleFor has to turn that into a
        // prompt.
        QTest::newRow("nothing at all") << S::disconnected << false << false << text("Select a server");
    }

    void displayServerIsTheTunnelsWhileEngaged()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, tunnelServer);
        QFETCH(bool, selection);
        QFETCH(QString, title);
        VpnManagerState vpn{.vpnStatus = status};
        if (tunnelServer)
            vpn.connectedServer = amsterdam;
        // The pointer can refer to the server inside vpn, so vpn has to stay alive and unchanged
        // until the checks below are done.
        const VpnServer* shown = displayServer(vpn, selection ? &tokyo : nullptr);
        QCOMPARE(titleFor(shown), title);
        // A place on the globe has to exist exactly when a server is shown. The helper place()
        // sets no coordinates, so it must be found from the other fields.
        if (shown)
            QCOMPARE(globePlace(shown).has_value(), true);
        else
            QVERIFY(!globePlace(shown));
    }

    // The server in each row has the id "p", so "Location p" is the name to expect whenever the
    // city cannot serve as title. The flag is the country code as given, and the subtitle is the
    // country.
    void titleAndSubtitle_data()
    {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("city") << text("Paris") << text("France") << text("FR") << text("Paris") << text("FR")
                              << text("France");
        QTest::newRow("empty city shows the name")
            << text("") << text("France") << text("FR") << text("Location p") << text("FR") << text("France");
        // A missing country code removes the flag and nothing else; the country still stands in
        // the subtitle.
        QTest::newRow("no country code, no flag")
            << text("Paris") << text("France") << text("") << text("Paris") << text("") << text("France");
        QTest::newRow("empty country") << text("Paris") << text("") << text("FR") << text("Paris") << text("FR")
                                       << text("");
        // One line each, whatever the list holds, and no override turns the rest.
        QTest::newRow("line breaks") << text("New\nline") << text("United\r\nKingdom") << text("GB") << text("New line")
                                     << text("GB") << text("United Kingdom");
        // Twenty lines of one letter become a single line of 39 characters: 20 letters with 19
        // blanks between them. Nothing is cut off.
        QTest::newRow("twenty-line city")
            << QStringList(20, text("x")).join(QLatin1Char('\n')) << text("France") << text("FR")
            << QStringList(20, text("x")).join(QLatin1Char(' ')) << text("FR") << text("France");
        // The city has to be cleaned before it is tested for emptiness. As stored it holds two
        // characters, and testing that would give a blank title in place of the name.
        QTest::newRow("a city of line breaks is no city")
            << text("\n\n") << text("France") << text("FR") << text("Location p") << text("FR") << text("France");
        // The override characters U+202E and U+202D and the closing U+202C are removed, and the
        // letters keep their stored order: "sirap" stays "sirap".
        QTest::newRow("overrides dropped") << text("\u202Esirap") << text("\u202DFrance\u202C") << text("FR")
                                           << text("sirap") << text("FR") << text("France");
        // Right-to-left text is kept but wrapped in U+2068 and U+2069, which stop its direction
        // from affecting the text around it. The Latin rows above show that other names come back
        // without these marks.
        QTest::newRow("right-to-left isolated")
            << text("תל אביב") << text("ישראל") << text("IL") << text("\u2068תל אביב\u2069") << text("IL")
            << text("\u2068ישראל\u2069");
    }

    void titleAndSubtitle()
    {
        QFETCH(QString, city);
        QFETCH(QString, country);
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(QString, flag);
        QFETCH(QString, subtitle);
        const VpnServer server = place(text("p"), city, country, code);
        QCOMPARE(titleFor(&server), title);
        QCOMPARE(subtitleFor(&server), (SubtitleLook{flag, subtitle}));
        // Without a server there is no flag, and the subtitle tells the user what to do. This does
        // not depend on the row and is simply repeated for each.
        QCOMPARE(subtitleFor(nullptr), (SubtitleLook{QString(), text("Pick a location from the list")}));
    }

    // ---- "Your IP" ----

    void yourIpByStatusAndLookup_data()
    {
        // Covers the address and the lock beside it. While connected the address is the server's
        // own, while disconnected or invalid it comes from the lookup, and in between there is
        // only an ellipsis.
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("server");
        QTest::addColumn<int>("lookup"); // 0 not watched, 1 running, 2 no address, 3 an address, 4 two lines
        QTest::addColumn<QString>("value");
        QTest::addColumn<IpIcon>("icon");
        QTest::newRow("connected") << S::connected << true << 0 << amsterdam.ip << IpIcon::lockedGreen;
        // A dash takes the place of an unknown address, but the lock stays green because it
        // follows the status alone.
        QTest::newRow("connected, no server") << S::connected << false << 0 << text("—") << IpIcon::lockedGreen;
        // These rows pass a server as well, so they also show that its address is not mistaken for
        // the user's own once the tunnel is down.
        for (S status : {S::disconnected, S::invalid}) {
            const char* name = status == S::disconnected ? "disconnected" : "invalid";
            QTest::addRow("%s, looking up", name) << status << true << 1 << text("…") << IpIcon::unlockedOrange;
            QTest::addRow("%s, no address", name) << status << true << 2 << text("—") << IpIcon::unlockedOrange;
            QTest::addRow("%s, address", name) << status << true << 3 << text("203.0.113.5") << IpIcon::unlockedOrange;
            QTest::addRow("%s, answer of two lines", name)
                << status << true << 4 << text("203.0.113.5 UPDATE REQUIRED") << IpIcon::unlockedOrange;
        }
        // Neither address can be relied on in these statuses, so the value is an ellipsis even
        // though a server is given. Error belongs here and not with disconnected: no lookup is
        // watched after it.
        for (S status : {S::connecting, S::disconnecting, S::reasserting, S::error, S::unknown})
            QTest::addRow("%s", qPrintable(statusName(status)))
                << status << true << 0 << text("…") << IpIcon::lockedGrey;
    }

    void yourIpByStatusAndLookup()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, server);
        QFETCH(int, lookup);
        QFETCH(QString, value);
        QFETCH(IpIcon, icon);
        // Ties the two functions together: a lookup is watched for exactly the rows with a
        // non-zero number. Those with 0 pass no state to ipLookFor at all.
        QCOMPARE(watchesPublicIp(status), lookup != 0);
        std::optional<PublicIpState> state;
        // A default PublicIpState means that the lookup is still running. The first member set to
        // false means it has ended, with or without an address.
        if (lookup == 1)
            state = PublicIpState{};
        else if (lookup == 2)
            state = PublicIpState{false, std::nullopt};
        else if (lookup == 3)
            state = PublicIpState{false, text("203.0.113.5")};
        else if (lookup == 4)
            state = PublicIpState{false, text("203.0.113.5\nUPDATE REQUIRED")};
        QCOMPARE(ipLookFor(status, server ? &amsterdam : nullptr, state), (IpLook{value, icon}));
    }

    void ipIconColours()
    {
        QCOMPARE(ipIconColour(IpIcon::lockedGreen), colors::connectedGreen);
        QCOMPARE(ipIconColour(IpIcon::unlockedOrange), QColor(0xFF, 0x95, 0x00));
        // The grey itself is left open; it only has to differ from the green, since both icons are
        // the same closed lock.
        QVERIFY(ipIconColour(IpIcon::lockedGrey) != ipIconColour(IpIcon::lockedGreen));
    }

    // ---- the information card ----

    void protocolLabelByTransport_data()
    {
        // The second column counts for the transport "openvpn" alone. The other rows fill it with
        // UDP or TCP to show that it does not leak into their labels.
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("ovpn");
        QTest::addColumn<QString>("label");
        QTest::newRow("openvpn UDP") << text("openvpn") << text("UDP") << text("OpenVPN UDP");
        QTest::newRow("openvpn TCP") << text("openvpn") << text("TCP") << text("OpenVPN TCP");
        QTest::newRow("hysteria2") << text("hysteria2") << text("TCP") << text("Hysteria2");
        QTest::newRow("vless") << text("vless") << text("UDP") << text("VLESS · Reality");
        QTest::newRow("ikev2") << text("ikev2") << text("TCP") << text("IKEv2");
        // The finder uses "openvpn_tcp" as a token of its own and labels it OpenVPN TCP. Here it
        // is no known transport, so it falls back to IKEv2 even with TCP beside it.
        QTest::newRow("anything else") << text("openvpn_tcp") << text("TCP") << text("IKEv2");
    }

    void protocolLabelByTransport()
    {
        QFETCH(QString, transport);
        QFETCH(QString, ovpn);
        QFETCH(QString, label);
        QCOMPARE(protocolLabel(transport, ovpn), label);
    }

    void savedOpenVpnProtocol_data()
    {
        // Anything but the exact text "TCP" becomes UDP, so a missing or unexpected preference
        // still yields a usable protocol.
        QTest::addColumn<std::optional<QString>>("saved");
        QTest::addColumn<QString>("kept");
        QTest::newRow("TCP") << std::optional(text("TCP")) << text("TCP");
        QTest::newRow("UDP") << std::optional(text("UDP")) << text("UDP");
        // The comparison is case-sensitive: "tcp" is not recognised and ends as UDP.
        QTest::newRow("lower case tcp") << std::optional(text("tcp")) << text("UDP");
        QTest::newRow("nothing saved") << std::optional<QString>() << text("UDP");
    }

    void savedOpenVpnProtocol()
    {
        QFETCH(std::optional<QString>, saved);
        QFETCH(QString, kept);
        QCOMPARE(ovpnProtocolFrom(saved), kept);
    }

    void connectedForOnlyOnceTheStartIsKnown()
    {
        // The duration needs both a connected status and a known start. A start that is known
        // while the status is, say, reasserting still leaves the protocol in the first row.
        for (S status : everyStatus) {
            QCOMPARE(firstInfoRow(status, false), FirstInfoRow::protocol);
            QCOMPARE(firstInfoRow(status, true),
                     status == S::connected ? FirstInfoRow::connectedFor : FirstInfoRow::protocol);
        }
    }

    // ---- reactions to the tunnel ----

    void reactionsToAStatusChange_data()
    {
        using Timer = StatusReaction::SlowTimer;
        // StatusReaction is filled by position, so swapping two of its bool members would still
        // compile and change the meaning of the rows. In the rows below the first is true when the
        // status differs from the previous one, the fifth whenever the new status is connected.
        QTest::addColumn<std::optional<VpnStatus>>("previous");
        QTest::addColumn<VpnStatus>("next");
        QTest::addColumn<StatusReaction>("reaction");
        const std::optional<VpnStatus> none;
        // An empty previous status is the first one seen. A tunnel found already connected is
        // treated like one that has just come up.
        QTest::newRow("first sight, connected")
            << none << S::connected << StatusReaction{true, true, false, Timer::cancel, true, false};
        QTest::newRow("first sight, connecting")
            << none << S::connecting << StatusReaction{true, false, false, Timer::restart, false, false};
        QTest::newRow("first sight, error")
            << none << S::error << StatusReaction{true, false, false, Timer::cancel, false, false};
        QTest::newRow("disconnected to connecting") << std::optional(S::disconnected) << S::connecting
                                                    << StatusReaction{true, false, false, Timer::restart, false, false};
        // A repeated connecting must keep the timer. Restarting it each time would push the
        // slow-connection offer further away with every report.
        QTest::newRow("connecting again") << std::optional(S::connecting) << S::connecting
                                          << StatusReaction{false, false, false, Timer::keep, false, false};
        QTest::newRow("came up") << std::optional(S::connecting) << S::connected
                                 << StatusReaction{true, true, false, Timer::cancel, true, false};
        // A repeated connected is no change and no new connection, so the first two members are
        // false, while the fifth stays true.
        QTest::newRow("connected again (log line)") << std::optional(S::connected) << S::connected
                                                    << StatusReaction{false, false, false, Timer::cancel, true, false};
        // The last member is true in this row alone: an error that follows connecting is a failed
        // attempt, whereas an error after connected counts as a loss.
        QTest::newRow("attempt failed") << std::optional(S::connecting) << S::error
                                        << StatusReaction{true, false, false, Timer::cancel, false, true};
        QTest::newRow("dropped with an error") << std::optional(S::connected) << S::error
                                               << StatusReaction{true, false, true, Timer::cancel, false, false};
        QTest::newRow("dropped") << std::optional(S::connected) << S::disconnected
                                 << StatusReaction{true, false, true, Timer::cancel, false, false};
        // Both things happen at once: the lost connection is reported through the third member,
        // and the timer starts afresh for the new attempt.
        QTest::newRow("dropped, reconnecting") << std::optional(S::connected) << S::connecting
                                               << StatusReaction{true, false, true, Timer::restart, false, false};
        // The system keeping the tunnel is neither a loss nor, once it is back, a new connection.
        QTest::newRow("reasserting") << std::optional(S::connected) << S::reasserting
                                     << StatusReaction{true, false, false, Timer::cancel, false, false};
        // Compare with "came up": the new status is the same, but the second member is false
        // because the connection was never given up.
        QTest::newRow("reasserted") << std::optional(S::reasserting) << S::connected
                                    << StatusReaction{true, false, false, Timer::cancel, true, false};
        // Reasserting still counts as having a connection, so leaving it for disconnected is a
        // loss just as leaving connected is.
        QTest::newRow("reassertion failed") << std::optional(S::reasserting) << S::disconnected
                                            << StatusReaction{true, false, true, Timer::cancel, false, false};
        QTest::newRow("reassertion ended in an error")
            << std::optional(S::reasserting) << S::error
            << StatusReaction{true, false, true, Timer::cancel, false, false};
        // An error while the tunnel is being ended is neither a loss nor a failed attempt, so the
        // third and the last member both stay false.
        QTest::newRow("error after disconnecting") << std::optional(S::disconnecting) << S::error
                                                   << StatusReaction{true, false, false, Timer::cancel, false, false};
    }

    void reactionsToAStatusChange()
    {
        QFETCH(std::optional<VpnStatus>, previous);
        QFETCH(VpnStatus, next);
        QFETCH(StatusReaction, reaction);
        QCOMPARE(statusReaction(previous, next), reaction);
    }
};

// No QGuiApplication is needed: QColor is a plain value type, and the functions under test return
// data and not widgets.
QTEST_GUILESS_MAIN(HomePresentationTest)
#include "tst_homepresentation.moc"
