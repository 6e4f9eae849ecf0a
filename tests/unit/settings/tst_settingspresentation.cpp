/*
 * Checks the settings page's wording and rules as plain function calls: table rows supply inputs,
 * and the returned strings, flags and tokens are compared with literals. Most tests come as a
 * pair, where the _data function declares typed columns and fills rows and the function of the
 * same name fetches one row and compares. A transport is handled in two forms, a stored family
 * with a separate OpenVPN protocol and a single token for the list, and several tests pin the
 * conversions between them. The date checks depend on main setting the time zone before the
 * application object exists.
 */
#include "settings/SettingsPresentation.h"

#include <QTest>

#include <ctime>

using namespace quindle;
using namespace quindle::settings;

// addColumn and QFETCH carry values through Qt's meta-type system, so the optionals used as
// columns are declared to it. The macro specialises a Qt template and therefore has to stand
// outside the namespaces.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QDateTime>)
Q_DECLARE_METATYPE(std::optional<quindle::DeleteAccountOutcome>)

namespace {
// A row value must have exactly the type of its column. Streaming std::nullopt would not match a
// std::optional<QString> column, so rows use this typed empty value.
const std::optional<QString> none;

// The expected strings hold characters outside ASCII, such as the middle dot, the long dash and
// Hebrew letters, so the bytes are decoded explicitly as UTF-8.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

// The page's tables, checked without a widget. The process runs two hours ahead of UTC (set in
// main before anything reads the time), so the expiry dates cross midnight as they would for a
// user there.
class SettingsPresentationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The four states from connecting to disconnecting count as busy. The error, invalid and
    // unknown states count as idle along with disconnected, so a failed tunnel leaves the rows
    // unlocked with their normal subtitles.
    void busyLocksByStatus_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<std::optional<QString>>("protocolSubtitle");
        QTest::addColumn<QString>("finderSubtitle");
        // protocolSubtitle returns an optional because an unknown token has no description, while
        // finderSubtitle always has text. That is why these two constants differ in type from the
        // two below.
        const std::optional<QString> recommended = text("Recommended");
        const std::optional<QString> disconnect = text("Disconnect to change");
        const QString finds = text("Finds the connection that works on your network");
        const QString run = text("Disconnect to run");
        QTest::newRow("disconnected") << VpnStatus::disconnected << false << recommended << finds;
        QTest::newRow("connecting") << VpnStatus::connecting << true << disconnect << run;
        QTest::newRow("connected") << VpnStatus::connected << true << disconnect << run;
        QTest::newRow("reasserting") << VpnStatus::reasserting << true << disconnect << run;
        QTest::newRow("disconnecting") << VpnStatus::disconnecting << true << disconnect << run;
        QTest::newRow("error") << VpnStatus::error << false << recommended << finds;
        QTest::newRow("invalid") << VpnStatus::invalid << false << recommended << finds;
        QTest::newRow("unknown") << VpnStatus::unknown << false << recommended << finds;
    }
    void busyLocksByStatus()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, busy);
        QFETCH(std::optional<QString>, protocolSubtitle);
        QFETCH(QString, finderSubtitle);
        QCOMPARE(isBusy(status), busy);
        // The fetched variable protocolSubtitle hides the function of the same name, hence the
        // settings:: qualifier. Busy replaces the description: ikev2 gives "Recommended" when idle
        // and "Disconnect to change" when connected.
        QCOMPARE(settings::protocolSubtitle(QStringLiteral("ikev2"), isBusy(status)), protocolSubtitle);
        QCOMPARE(settings::finderSubtitle(isBusy(status)), finderSubtitle);
    }

    // The protocol matters for the openvpn family alone: openvpn with UDP becomes the token
    // openvpn_udp, and openvpn with TCP becomes openvpn_tcp. For the other families here the token
    // is fixed, whatever protocol is stored beside it.
    void selectedTokenAndLabel_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("label");
        QTest::addColumn<std::optional<QString>>("description");
        // A bare literal in a row becomes a QString, which suits the first four columns. The
        // description column is an optional, so its value has to be wrapped by hand.
        QTest::newRow("openvpn, UDP") << "openvpn"
                                      << "UDP"
                                      << "openvpn_udp"
                                      << "OpenVPN UDP" << std::optional(text("Faster · UDP, may be blocked"));
        QTest::newRow("openvpn, TCP") << "openvpn"
                                      << "TCP"
                                      << "openvpn_tcp"
                                      << "OpenVPN TCP" << std::optional(text("Reliable · TCP/443 through firewalls"));
        // A stored TCP can remain from an earlier OpenVPN choice, and it must not leak into the
        // Hysteria2 token or label.
        QTest::newRow("hysteria2 ignores the protocol")
            << "hysteria2"
            << "TCP"
            << "hysteria2"
            << "Hysteria2" << std::optional(text("Obfuscated (QUIC) · restricted networks"));
        QTest::newRow("vless") << "vless"
                               << "UDP"
                               << "vless" << text("VLESS · Reality")
                               << std::optional(text("Obfuscated (TCP/443) · best for DPI"));
        QTest::newRow("ikev2") << "ikev2"
                               << "TCP"
                               << "ikev2"
                               << "IKEv2" << std::optional(text("Recommended"));
        // An unrecognised family falls back to IKEv2 at the conversion to a token, so label and
        // description are those of IKEv2 and the name wireguard does not reach the page by this
        // path.
        QTest::newRow("anything else is IKEv2") << "wireguard"
                                                << "UDP"
                                                << "ikev2"
                                                << "IKEv2" << std::optional(text("Recommended"));
    }
    void selectedTokenAndLabel()
    {
        QFETCH(QString, family);
        QFETCH(QString, protocol);
        QFETCH(QString, token);
        QFETCH(QString, label);
        QFETCH(std::optional<QString>, description);
        // Label and description are looked up from the expected token, not the computed one, so a
        // wrong token shows up in the first comparison and does not blur the other two.
        const _SettingsScreenState state{.transportFamily = family, .openVpnProtocol = protocol};
        QCOMPARE(state.selectedToken(), token);
        QCOMPARE(protocolLabel(token), label);
        QCOMPARE(protocolSubtitle(token, false), description);
    }

    // The token functions treat the unknown differently from selectedToken: the family wireguard
    // turns into ikev2, but the token wireguard is shown as it is and has no subtitle.
    void unknownTokenShowsItselfWithoutDescription()
    {
        QCOMPARE(protocolLabel(QStringLiteral("wireguard")), QStringLiteral("wireguard"));
        QCOMPARE(protocolSubtitle(QStringLiteral("wireguard"), false), none);
    }

    // Comparing the whole list of labels pins the number of entries as well as their order, so
    // adding or moving a choice must be matched here.
    void dropdownListsTheFiveInOrder()
    {
        QStringList labels;
        for (const ProtocolChoice& choice : protocolChoices())
            labels << protocolLabel(choice.token.toString());
        QCOMPARE(labels, (QStringList{text("IKEv2"), text("OpenVPN UDP"), text("OpenVPN TCP"), text("Hysteria2"),
                                      text("VLESS · Reality")}));
    }

    // The match is exact and case-sensitive: "TCP" gives TCP, while a missing value and "tcp" both
    // give UDP.
    void storedValuesAsTheScreenReadsThem_data()
    {
        QTest::addColumn<std::optional<QString>>("storedProtocol");
        QTest::addColumn<QString>("protocol");
        QTest::newRow("nothing stored") << none << "UDP";
        QTest::newRow("TCP") << std::optional(text("TCP")) << "TCP";
        QTest::newRow("lower-case tcp is not TCP") << std::optional(text("tcp")) << "UDP";
        QTest::newRow("UDP") << std::optional(text("UDP")) << "UDP";
    }
    void storedValuesAsTheScreenReadsThem()
    {
        QFETCH(std::optional<QString>, storedProtocol);
        QFETCH(QString, protocol);
        QCOMPARE(openVpnProtocolFrom(storedProtocol), protocol);
        // With the current transport "openvpn", nothing stored shows as OpenVPN UDP.
        const _SettingsScreenState state{.transportFamily = QStringLiteral("openvpn"),
                                         .openVpnProtocol = openVpnProtocolFrom(storedProtocol)};
        // The expected label follows from the protocol column, which ties the stored value to what
        // the row shows: "tcp" reads as UDP, gives openvpn_udp and appears as "OpenVPN UDP".
        QCOMPARE(protocolLabel(state.selectedToken()),
                 protocol == QLatin1String("TCP") ? text("OpenVPN TCP") : text("OpenVPN UDP"));
    }

    // The reverse of selectedToken, from a chosen token to the values to save. An empty protocol
    // means that the stored one stays as it is, so returning to OpenVPN later can find the earlier
    // choice; only the two OpenVPN tokens name a protocol.
    void switchSetsFamilyAndProtocol_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("family");
        QTest::addColumn<std::optional<QString>>("protocol");
        QTest::newRow("openvpn_udp") << "openvpn_udp"
                                     << "openvpn" << std::optional(text("UDP"));
        QTest::newRow("openvpn_tcp") << "openvpn_tcp"
                                     << "openvpn" << std::optional(text("TCP"));
        QTest::newRow("hysteria2 keeps the protocol") << "hysteria2"
                                                      << "hysteria2" << none;
        QTest::newRow("vless keeps the protocol") << "vless"
                                                  << "vless" << none;
        QTest::newRow("ikev2") << "ikev2"
                               << "ikev2" << none;
        // The bare family name openvpn is not a token, since tokens carry the protocol suffix.
        // Passing a family where a token is expected therefore ends at IKEv2, not at OpenVPN.
        QTest::newRow("anything else is IKEv2") << "openvpn"
                                                << "ikev2" << none;
    }
    void switchSetsFamilyAndProtocol()
    {
        QFETCH(QString, token);
        QFETCH(QString, family);
        QFETCH(std::optional<QString>, protocol);
        // The outer parentheses keep the comma inside the braces from being read as a separator of
        // macro arguments.
        QCOMPARE(familyAfterSwitch(token), (FamilyAfterSwitch{family, protocol}));
    }

    // The switch appears on only when it is stored as on and the transport is IKEv2. Availability
    // and subtitle depend on the transport alone, so the stored value off with IKEv2 is still
    // available.
    void killSwitchFollowsTheTransport_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("subtitle");
        const QString blocks = text("Block all traffic if the VPN drops");
        const QString only = text("Available only on IKEv2");
        QTest::newRow("on, IKEv2") << true << "ikev2" << true << true << blocks;
        QTest::newRow("off, IKEv2") << false << "ikev2" << false << true << blocks;
        QTest::newRow("on, OpenVPN") << true << "openvpn" << false << false << only;
        QTest::newRow("on, VLESS") << true << "vless" << false << false << only;
        QTest::newRow("on, Hysteria2") << true << "hysteria2" << false << false << only;
    }
    void killSwitchFollowsTheTransport()
    {
        QFETCH(bool, stored);
        QFETCH(QString, transport);
        QFETCH(bool, shown);
        QFETCH(bool, available);
        QFETCH(QString, subtitle);
        // This function takes the stored family, whereas the two checked below take a token, so
        // the family is first converted through selectedToken. Mixing up the two forms would go
        // unnoticed for ikev2, which is spelled the same in both.
        QCOMPARE(killSwitchShownOn(stored, transport), shown);
        const QString token = _SettingsScreenState{.transportFamily = transport}.selectedToken();
        QCOMPARE(killSwitchAvailable(token), available);
        QCOMPARE(killSwitchSubtitle(token), subtitle);
    }

    // Both conditions must hold. Reasserting is busy for the locks, yet it does not count as
    // connected here, so a change made then is not applied at once.
    void killSwitchAppliesNowOnlyOnConnectedIkev2_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("now");
        QTest::newRow("IKEv2 connected") << "ikev2" << VpnStatus::connected << true;
        QTest::newRow("IKEv2 connecting") << "ikev2" << VpnStatus::connecting << false;
        QTest::newRow("IKEv2 reasserting") << "ikev2" << VpnStatus::reasserting << false;
        QTest::newRow("IKEv2 disconnected") << "ikev2" << VpnStatus::disconnected << false;
        QTest::newRow("OpenVPN connected") << "openvpn" << VpnStatus::connected << false;
    }
    void killSwitchAppliesNowOnlyOnConnectedIkev2()
    {
        QFETCH(QString, transport);
        QFETCH(VpnStatus, status);
        QFETCH(bool, now);
        QCOMPARE(_ksAppliesNow(transport, status), now);
    }

    void autoConnectSubtitle_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("subtitle");
        const QString amsterdam = text("Amsterdam #2");
        QTest::newRow("off, nothing selected") << false << false << amsterdam << none;
        QTest::newRow("off, a selection") << false << true << amsterdam << none;
        QTest::newRow("on, nothing selected")
            << true << false << amsterdam << std::optional(text("No server selected yet"));
        QTest::newRow("on, a selection") << true << true << amsterdam
                                         << std::optional(text("Connects to Amsterdam #2"));
        // The server list's name on the row's one line, among the row's own words.
        QTest::newRow("on, a name with line breaks and an override")
            << true << true << text("New\nline\r\n\u202Eevil") << std::optional(text("Connects to New line evil"));
        // A right-to-left name is enclosed in the isolate characters U+2068 and U+2069, so that
        // its direction cannot reorder the words around it. The Latin names above get no such
        // marks.
        QTest::newRow("on, a right-to-left name")
            << true << true << text("תל אביב") << std::optional(text("Connects to \u2068תל אביב\u2069"));
    }
    void autoConnectSubtitle()
    {
        QFETCH(bool, on);
        QFETCH(bool, selected);
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, subtitle);
        // Domain and name differ so that the subtitle can be seen to use the name. A null pointer
        // stands for no selection, and the server is a local that outlives the call.
        const VpnServer server{.domain = QStringLiteral("nl2.example"), .name = name};
        QCOMPARE(_autoConnectSubtitle(on, selected ? &server : nullptr), subtitle);
    }

    void dialogTexts()
    {
        const QString warning = text("If the VPN drops unexpectedly, all internet traffic is blocked until you "
                                     "reconnect — so nothing leaks outside the tunnel.");
        // The argument tells whether IKEv2 is already the transport: true gives the warning alone,
        // false adds the paragraph about switching to it.
        QCOMPARE(killSwitchDialogText(true), warning);
        QCOMPARE(killSwitchDialogText(false),
                 warning + text("\n\nThe kill switch works with IKEv2, so your protocol will be switched to IKEv2."));
        const QString tries = text("Tries each protocol on Amsterdam and connects you on the one that works best — "
                                   "handy where the usual ones are blocked. This can take up to a minute.");
        // The second argument tells whether there is a connection to lose; with false the text
        // ends after the first paragraph.
        QCOMPARE(finderDialogText(QStringLiteral("Amsterdam"), false), tries);
        QCOMPARE(finderDialogText(QStringLiteral("Amsterdam"), true),
                 tries + text("\n\nYour current connection will be dropped while it tests."));
        // The location's name is the service's: on one line in the question, the breaks kept for ours.
        QCOMPARE(finderDialogText(QStringLiteral("Amster\ndam\u202E"), false),
                 QString(tries).replace(text("Amsterdam"), text("Amster dam")));
    }

    // Being active is decided first; without it the name and expiry are ignored. Then the cleaned
    // name is used, or "Premium" if none is left, and an expiry adds " · until " with the local
    // date.
    void planLine_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<std::optional<QDateTime>>("expiry");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("subscribe");
        const auto utc = [](int y, int m, int d, int h, int min) {
            return std::optional(QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC));
        };
        QTest::newRow("named plan, no expiry")
            << true << std::optional<QDateTime>() << std::optional(text("Pro")) << "Pro" << false;
        QTest::newRow("no name, an expiry")
            << true << utc(2026, 3, 5, 12, 0) << none << text("Premium · until Mar 5, 2026") << false;
        QTest::newRow("named plan with expiry") << true << utc(2026, 3, 5, 12, 0) << std::optional(text("Premium"))
                                                << text("Premium · until Mar 5, 2026") << false;
        // 23:30 UTC plus two hours is 01:30 on 6 March, so formatting the UTC date directly would
        // show a day too early.
        QTest::newRow("23:30 UTC is the next day two hours ahead")
            << true << utc(2026, 3, 5, 23, 30) << std::optional(text("Premium")) << text("Premium · until Mar 6, 2026")
            << false;
        // 22:00 UTC plus two hours is exactly midnight, which moves the day, the month and the
        // year together.
        QTest::newRow("new year two hours ahead")
            << true << utc(2026, 12, 31, 22, 0) << none << text("Premium · until Jan 1, 2027") << false;
        QTest::newRow("an empty name counts as none")
            << true << utc(2026, 9, 9, 8, 0) << std::optional(text("")) << text("Premium · until Sep 9, 2026") << false;
        QTest::newRow("a name of two lines is one")
            << true << std::optional<QDateTime>() << std::optional(text("Pro\nUPDATE REQUIRED"))
            << "Pro UPDATE REQUIRED" << false;
        // The name has characters but nothing visible once cleaned, so the test for emptiness has
        // to come after the cleaning or the line would have no name.
        QTest::newRow("a name of line breaks counts as none")
            << true << std::optional<QDateTime>() << std::optional(text("\n\r")) << "Premium" << false;
        // The inactive membership still has a name and a past expiry, and neither may show. Such a
        // state also offers the subscription, which the active rows do not.
        QTest::newRow("not active") << false << utc(2020, 1, 1, 0, 0) << std::optional(text("Pro"))
                                    << "No active subscription" << true;
        QTest::newRow("nothing known") << false << std::optional<QDateTime>() << none << "No active subscription"
                                       << true;
    }
    void planLine()
    {
        QFETCH(bool, active);
        QFETCH(std::optional<QDateTime>, expiry);
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, line);
        QFETCH(bool, subscribe);
        // The braces fill the members by position: active, expiry, name.
        const MembershipState membership{active, expiry, name};
        QCOMPARE(settings::planLine(membership), line);
        QCOMPARE(offersSubscription(membership), subscribe);
    }

    // The text must not follow the default locale, and the instant must be converted to local time
    // before its date is taken.
    void formatDateIsEnglishInLocalTime()
    {
        // Every month's abbreviation; the system's language does not matter.
        const char* const expected[] = {"Jan 1, 2026", "Feb 1, 2026", "Mar 1, 2026", "Apr 1, 2026",
                                        "May 1, 2026", "Jun 1, 2026", "Jul 1, 2026", "Aug 1, 2026",
                                        "Sep 1, 2026", "Oct 1, 2026", "Nov 1, 2026", "Dec 1, 2026"};
        // German abbreviates months such as March, October and December differently, so a
        // formatter that used the default locale would fail in the loop below.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // 10:00 UTC is noon local time, so no date shifts here and the loop tests the month names
        // alone.
        for (int month = 1; month <= 12; ++month)
            QCOMPARE(_formatDate(QDateTime(QDate(2026, month, 1), QTime(10, 0), Qt::UTC)),
                     QString::fromLatin1(expected[month - 1]));
        QLocale::setDefault(QLocale::c());
        // Local time itself, and an instant given with another offset, both come out in local time.
        QCOMPARE(_formatDate(QDateTime(QDate(2026, 3, 5), QTime(23, 30))), text("Mar 5, 2026"));
        // 21:00 at five hours behind UTC is 02:00 UTC on 6 March and 04:00 local time, so the date
        // moves on by one day.
        QCOMPARE(_formatDate(QDateTime(QDate(2026, 3, 5), QTime(21, 0), Qt::OffsetFromUTC, -5 * 3600)),
                 text("Mar 6, 2026"));
    }

    // A missing address, an empty one and one that cleans to nothing all show as a dash. The
    // version line puts the version first and the build in brackets.
    void emailAndVersion()
    {
        QCOMPARE(emailText(none), text("—"));
        QCOMPARE(emailText(text("")), text("—"));
        QCOMPARE(emailText(text("ada@example.com")), text("ada@example.com"));
        QCOMPARE(emailText(text("ada\n@example.com\u202E")), text("ada @example.com"));
        QCOMPARE(emailText(text("\n\u202E")), text("—"));
        QCOMPARE(versionLine(QStringLiteral("1.4.0"), QStringLiteral("812")), text("Version 1.4.0 (812)"));
    }

    // This set is narrower than isBusy: reasserting and disconnecting lock the transport rows but
    // cause no stop before logging out or deleting.
    void accountActionsStopOnlyConnectedOrConnecting_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("stops");
        QTest::newRow("connected") << VpnStatus::connected << true;
        QTest::newRow("connecting") << VpnStatus::connecting << true;
        QTest::newRow("reasserting") << VpnStatus::reasserting << false;
        QTest::newRow("disconnecting") << VpnStatus::disconnecting << false;
        QTest::newRow("disconnected") << VpnStatus::disconnected << false;
        QTest::newRow("error") << VpnStatus::error << false;
    }
    void accountActionsStopOnlyConnectedOrConnecting()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, stops);
        QCOMPARE(stopsBeforeAccountAction(status), stops);
    }

    // A refused session leads to the login page just as a completed deletion does, and neither has
    // a message. The other outcomes stay on the page and must explain themselves; a missing
    // outcome is treated like a network error.
    void deletionReaction_data()
    {
        QTest::addColumn<std::optional<DeleteAccountOutcome>>("outcome");
        QTest::addColumn<bool>("toLogin");
        QTest::addColumn<QString>("message");
        const QString failed = text("Couldn't delete your account just now — check your connection and try again.");
        QTest::newRow("deleted") << std::optional(DeleteAccountOutcome::deleted) << true << QString();
        QTest::newRow("unauthorized") << std::optional(DeleteAccountOutcome::unauthorized) << true << QString();
        QTest::newRow("rate-limited") << std::optional(DeleteAccountOutcome::rateLimited) << false
                                      << text("Too many attempts — please try again in a minute.");
        QTest::newRow("network error") << std::optional(DeleteAccountOutcome::networkError) << false << failed;
        QTest::newRow("no outcome") << std::optional<DeleteAccountOutcome>() << false << failed;
    }
    void deletionReaction()
    {
        QFETCH(std::optional<DeleteAccountOutcome>, outcome);
        QFETCH(bool, toLogin);
        QFETCH(QString, message);
        QCOMPARE(settings::deletionReaction(outcome), (DeletionReaction{toLogin, message}));
    }
};

// A hand-written main replaces Qt's macro because the zone must be set before the application
// object is created. In TZ the number is what is added to local time to reach UTC, so -2 means two
// hours ahead.
int main(int argc, char** argv)
{
    // Two hours ahead of UTC all year, before anything reads the local time. A zone name of three
    // letters is the one form of TZ that both glibc and Windows' C runtime read.
    qputenv("TZ", "QTZ-2");
    // Setting the variable changes only the environment; this call makes the C runtime take the
    // zone from it.
    tzset();
    // The checks use no widgets, so the core application is enough and no display is needed.
    QCoreApplication app(argc, argv);
    SettingsPresentationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingspresentation.moc"
