/*
 * Checks the kill switch's filter plan by deciding sample packets with it, without touching the
 * system's own packet filter. Each traffic row describes settings and one packet; planKillSwitch
 * turns the settings into rules, and a small model here picks the rule that decides the packet.
 * The model rests on applies for matching and on permitted for weighing, so an error in either
 * would make the traffic results meaningless. Further tests cover the address parser that plans
 * and packets depend on, the closing blocks, and the keys that identify rules from one plan to the
 * next.
 */
#include "platform/KillSwitchPlan.h"

#include <QTest>

#include <set>

using namespace quindle::nativevpn;

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Interface identifiers made up for the tests; what matters is that the two differ, so a rule
// bound to the tunnel cannot match a packet on wifi.
constexpr std::uint64_t tunnel = 0x1a2b;
constexpr std::uint64_t wifi = 7;

// One packet as the filters see it. Ports are local and remote, not source and destination, so for
// an inbound packet remotePort is the sender's port.
struct Packet {
    Direction direction = Direction::outbound;
    IpAddress remote;
    std::uint8_t protocol = protocol::tcp;
    // The ICMPv6 rows put the message type here, 135 for a neighbour solicitation and 128 for an
    // echo request, and leave remotePort at 0.
    std::uint16_t localPort = 50000;
    std::uint16_t remotePort = 443;
    bool loopback = false;
    std::uint64_t interface = wifi;
};

// Compares only the first prefixLength bits, so a prefix of 0 takes in every address of the
// family. The prefix must not be longer than the address, or the loop would read beyond its bytes.
bool inRange(const IpRange& range, const IpAddress& address)
{
    // Without this check a prefix of 0 would also match addresses of the other family.
    if (range.address.family != address.family)
        return false;
    for (unsigned bit = 0; bit < range.prefixLength; ++bit) {
        // Bits count from the top of the first byte. Bit 10, for example, is in byte 1 with mask
        // 0x80 >> 2, which is 0x20.
        const unsigned byte = bit / 8;
        const unsigned mask = 0x80u >> (bit % 8);
        if ((range.address.bytes[byte] & mask) != (address.bytes[byte] & mask))
            return false;
    }
    return true;
}

// No range means any port. Both ends belong to the range, so a single port is one with low equal
// to high.
bool inPorts(const std::optional<PortRange>& ports, std::uint16_t port)
{
    return !ports || (port >= ports->low && port <= ports->high);
}

// A rule applies when all its conditions hold, and a condition left unset holds for every packet.
// Family and direction are always compared, which is why a plan needs separate rules for IPv4 and
// IPv6 and for each direction. A rule with loopback false does not exclude loopback packets; it
// just doesn't ask.
bool applies(const FilterRule& rule, const Packet& packet)
{
    return rule.family == packet.remote.family && rule.direction == packet.direction &&
           (!rule.loopback || packet.loopback) && (!rule.localInterface || *rule.localInterface == packet.interface) &&
           (!rule.remote || inRange(*rule.remote, packet.remote)) &&
           (!rule.protocol || *rule.protocol == packet.protocol) && inPorts(rule.localPort, packet.localPort) &&
           inPorts(rule.remotePort, packet.remotePort);
}

// What the packet filter decides among these filters alone: the heaviest one that applies, a block
// where two of the same weight disagree, and no filter means no objection.
bool permitted(const std::vector<FilterRule>& plan, const Packet& packet)
{
    const FilterRule* decisive = nullptr;
    for (const FilterRule& rule : plan) {
        if (!applies(rule, packet))
            continue;
        // The second half makes the result independent of the plan's order. With a permit and a
        // block of equal weight, a block that comes later replaces the permit, while a permit that
        // comes later leaves the block in place.
        if (!decisive || rule.weight > decisive->weight ||
            (rule.weight == decisive->weight && rule.verdict == Verdict::block))
            decisive = &rule;
    }
    // A packet that no rule matches passes, so a gap in the plan shows up as a leak in the traffic
    // rows that expect a stop.
    return !decisive || decisive->verdict == Verdict::permit;
}

} // namespace

// Qt Test calls the private slots as tests. A slot ending in _data runs before its namesake and
// fills the table, and the namesake then runs once for each row.
class KillSwitchPlanTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty "written" means the text must be refused; otherwise it is the form the parsed
    // address takes when formatted again.
    void parseAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");

        QTest::newRow("IPv4") << QStringLiteral("192.0.2.10") << QStringLiteral("192.0.2.10");
        QTest::newRow("IPv4 extremes") << QStringLiteral("0.0.0.0") << QStringLiteral("0.0.0.0");
        QTest::newRow("IPv4 octet too big") << QStringLiteral("192.0.2.256") << QString();
        QTest::newRow("IPv4 with leading zero") << QStringLiteral("192.0.02.1") << QString();
        QTest::newRow("IPv4 three parts") << QStringLiteral("192.0.2") << QString();
        QTest::newRow("IPv4 trailing dot") << QStringLiteral("192.0.2.1.") << QString();
        QTest::newRow("host name") << QStringLiteral("nl1.quindle.app") << QString();
        QTest::newRow("empty") << QString() << QString();
        // Formatting gives lower-case digits, whatever the case of the input.
        QTest::newRow("IPv6 compressed") << QStringLiteral("2001:DB8::10") << QStringLiteral("2001:db8::10");
        // Two runs of two zero groups are equally long here, and the first is the one shortened to
        // "::". The second stays written out as 0:0.
        QTest::newRow("IPv6 full") << QStringLiteral("2001:0db8:0000:0000:0001:0000:0000:0001")
                                   << QStringLiteral("2001:db8::1:0:0:1");
        QTest::newRow("IPv6 unspecified") << QStringLiteral("::") << QStringLiteral("::");
        QTest::newRow("IPv6 loopback") << QStringLiteral("::1") << QStringLiteral("::1");
        QTest::newRow("IPv6 trailing gap") << QStringLiteral("fe80::") << QStringLiteral("fe80::");
        // The dotted tail fills the last two groups: 192.0 is c000 and 2.1 is 0201, written as 201
        // without its leading zero.
        QTest::newRow("IPv4-mapped IPv6") << QStringLiteral("::ffff:192.0.2.1") << QStringLiteral("::ffff:c000:201");
        QTest::newRow("IPv6 two gaps") << QStringLiteral("2001::db8::1") << QString();
        QTest::newRow("IPv6 triple colon") << QStringLiteral("2001:::1") << QString();
        QTest::newRow("IPv6 nine groups") << QStringLiteral("1:2:3:4:5:6:7:8:9") << QString();
        QTest::newRow("IPv6 seven groups") << QStringLiteral("1:2:3:4:5:6:7") << QString();
        QTest::newRow("IPv6 group too long") << QStringLiteral("2001:db8::12345") << QString();
        QTest::newRow("IPv6 zone index") << QStringLiteral("fe80::1%eth0") << QString();
        // Eight groups already fill the address, leaving nothing for the gap to stand for.
        QTest::newRow("IPv6 gap and eight groups") << QStringLiteral("1:2:3:4::5:6:7:8") << QString();
    }

    void parseAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        const auto address = parseIpAddress(text.toStdString());
        // Ties acceptance to the table in both directions: a refused good address fails here, and
        // so does an accepted bad one.
        QCOMPARE(address.has_value(), !written.isEmpty());
        if (address)
            QCOMPARE(q(formatIpAddress(*address)), written);
    }

    // Traffic that the kill switch must let through or stop, decided by the plan's filters alone.
    void traffic_data()
    {
        // Many rows come in pairs that differ in one setting, such as the same web request through
        // the tunnel and beside it. The DNS rows to the router expect a stop although the local
        // network is allowed, so blocking DNS has to win over the local permit. The DHCP and
        // neighbour solicitation rows expect the opposite with the local network blocked, since
        // the connection beneath the tunnel depends on them.
        QTest::addColumn<QString>("serverIp");
        QTest::addColumn<bool>("allowLan");
        QTest::addColumn<bool>("tunnelUp");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("localPort");
        QTest::addColumn<int>("remotePort");
        QTest::addColumn<bool>("loopback");
        QTest::addColumn<qulonglong>("via");
        QTest::addColumn<bool>("permitted");

        const QString server = QStringLiteral("192.0.2.10");
        const QString server6 = QStringLiteral("2001:db8::10");
        // Enumerators go into the table as int, and traffic() casts them back.
        const int out = int(Direction::outbound);
        const int in = int(Direction::inbound);
        const int tcp = protocol::tcp;
        const int udp = protocol::udp;
        // Returns a pointer because a lambda with a deduced return type would drop the reference
        // from newRow and try to return the row by value. The rows dereference it before streaming
        // their cells.
        const auto row = [](const char* name) { return &QTest::newRow(name); };

        *row("web through the tunnel") << server << true << true << out << QStringLiteral("93.184.216.34") << tcp
                                       << 50000 << 443 << false << qulonglong(tunnel) << true;
        *row("web beside the tunnel") << server << true << true << out << QStringLiteral("93.184.216.34") << tcp
                                      << 50000 << 443 << false << qulonglong(wifi) << false;
        *row("web while the tunnel is down") << server << true << false << out << QStringLiteral("93.184.216.34") << tcp
                                             << 50000 << 443 << false << qulonglong(wifi) << false;
        *row("DNS through the tunnel") << server << true << true << out << QStringLiteral("8.8.8.8") << udp << 50000
                                       << 53 << false << qulonglong(tunnel) << true;
        *row("DNS to the router, local network allowed")
            << server << true << true << out << QStringLiteral("192.168.1.1") << udp << 50000 << 53 << false
            << qulonglong(wifi) << false;
        *row("DNS over TCP to the router") << server << true << false << out << QStringLiteral("192.168.1.1") << tcp
                                           << 50000 << 53 << false << qulonglong(wifi) << false;
        *row("printer, local network allowed") << server << true << true << out << QStringLiteral("192.168.1.20") << tcp
                                               << 50000 << 631 << false << qulonglong(wifi) << true;
        *row("printer, local network blocked") << server << false << true << out << QStringLiteral("192.168.1.20")
                                               << tcp << 50000 << 631 << false << qulonglong(wifi) << false;
        *row("link-local device") << server << true << false << out << QStringLiteral("169.254.10.1") << tcp << 50000
                                  << 80 << false << qulonglong(wifi) << true;
        *row("carrier-grade NAT range is not local") << server << true << false << out << QStringLiteral("100.64.0.1")
                                                     << tcp << 50000 << 80 << false << qulonglong(wifi) << false;
        *row("IKE to the server, tunnel down")
            << server << false << false << out << server << udp << 500 << 500 << false << qulonglong(wifi) << true;
        *row("IKE NAT traversal to the server")
            << server << false << true << out << server << udp << 4500 << 4500 << false << qulonglong(wifi) << true;
        *row("ESP to the server") << server << false << false << out << server << int(protocol::esp) << 0 << 0 << false
                                  << qulonglong(wifi) << true;
        *row("IKE from the server") << server << false << false << in << server << udp << 4500 << 4500 << false
                                    << qulonglong(wifi) << true;
        *row("HTTPS to the server beside the tunnel")
            << server << true << false << out << server << tcp << 50000 << 443 << false << qulonglong(wifi) << false;
        *row("IKE to another address") << server << true << false << out << QStringLiteral("198.51.100.1") << udp << 500
                                       << 500 << false << qulonglong(wifi) << false;
        *row("loopback") << server << false << false << out << QStringLiteral("127.0.0.1") << tcp << 50000 << 8080
                         << true << qulonglong(1) << true;
        *row("DHCP, local network blocked") << server << false << false << out << QStringLiteral("255.255.255.255")
                                            << udp << 68 << 67 << false << qulonglong(wifi) << true;
        *row("DHCP answer") << server << false << false << in << QStringLiteral("192.168.1.1") << udp << 68 << 67
                            << false << qulonglong(wifi) << true;
        *row("incoming from the internet") << server << true << true << in << QStringLiteral("203.0.113.5") << tcp
                                           << 3389 << 51000 << false << qulonglong(wifi) << false;
        *row("incoming from the local network") << server << true << true << in << QStringLiteral("192.168.1.50") << tcp
                                                << 445 << 51000 << false << qulonglong(wifi) << true;
        *row("IPv6 web beside the tunnel") << server << true << true << out << QStringLiteral("2606:4700::1") << tcp
                                           << 50000 << 443 << false << qulonglong(wifi) << false;
        *row("IPv6 web through the tunnel") << server << true << true << out << QStringLiteral("2606:4700::1") << tcp
                                            << 50000 << 443 << false << qulonglong(tunnel) << true;
        *row("IPv6 DNS to a local resolver") << server << true << true << out << QStringLiteral("fd00::1") << udp
                                             << 50000 << 53 << false << qulonglong(wifi) << false;
        *row("IPv6 mDNS, local network allowed") << server << true << false << out << QStringLiteral("ff02::fb") << udp
                                                 << 5353 << 5353 << false << qulonglong(wifi) << true;
        *row("IPv6 mDNS, local network blocked") << server << false << false << out << QStringLiteral("ff02::fb") << udp
                                                 << 5353 << 5353 << false << qulonglong(wifi) << false;
        *row("IPv6 neighbour solicitation, local network blocked")
            << server << false << false << out << QStringLiteral("ff02::1:ff00:1") << int(protocol::icmpv6) << 135 << 0
            << false << qulonglong(wifi) << true;
        *row("IPv6 echo request, local network blocked")
            << server << false << false << out << QStringLiteral("ff02::1") << int(protocol::icmpv6) << 128 << 0
            << false << qulonglong(wifi) << false;
        *row("IPv6 server: IKE to it") << server6 << false << false << out << server6 << udp << 4500 << 4500 << false
                                       << qulonglong(wifi) << true;
        *row("IPv6 server: IKE to the old IPv4 server")
            << server6 << false << false << out << server << udp << 500 << 500 << false << qulonglong(wifi) << false;
        *row("no server known: IKE anywhere")
            << QString() << true << true << out << server << udp << 500 << 500 << false << qulonglong(wifi) << false;
    }

    // Builds the plan from the row's settings and asks the model above about the row's packet.
    // Nothing is installed in the system.
    void traffic()
    {
        QFETCH(QString, serverIp);
        QFETCH(bool, allowLan);
        QFETCH(bool, tunnelUp);
        QFETCH(int, direction);
        QFETCH(QString, remote);
        QFETCH(int, protocol);
        QFETCH(int, localPort);
        QFETCH(int, remotePort);
        QFETCH(bool, loopback);
        QFETCH(qulonglong, via);
        QFETCH(bool, permitted);

        KillSwitchSettings settings{.serverIp = serverIp.toStdString(), .allowLan = allowLan};
        // With the tunnel down the interface stays unset instead of getting some number, so the
        // plan is made without knowing a tunnel.
        if (tunnelUp)
            settings.tunnelInterface = tunnel;
        const auto plan = planKillSwitch(settings);
        // An empty serverIp must still give a plan. The row with no known server relies on that
        // and then expects IKE to be stopped, since there is no address to permit it to.
        QVERIFY(plan);
        const auto address = parseIpAddress(remote.toStdString());
        QVERIFY(address);
        const Packet packet{.direction = Direction(direction),
                            .remote = *address,
                            .protocol = std::uint8_t(protocol),
                            .localPort = std::uint16_t(localPort),
                            .remotePort = std::uint16_t(remotePort),
                            .loopback = loopback,
                            .interface = via};
        // The leading :: is needed because the column fetched above as "permitted" hides the
        // function of that name.
        QCOMPARE(::permitted(*plan, packet), permitted);
    }

    // Both families and both directions end in a block, whatever else is allowed: a family or a
    // direction without one would leak.
    void everyFamilyAndDirectionEndsInABlock_data()
    {
        QTest::addColumn<bool>("allowLan");
        QTest::newRow("local network allowed") << true;
        QTest::newRow("local network blocked") << false;
    }

    void everyFamilyAndDirectionEndsInABlock()
    {
        QFETCH(bool, allowLan);
        const auto plan = planKillSwitch({.serverIp = "192.0.2.10", .allowLan = allowLan, .tunnelInterface = tunnel});
        QVERIFY(plan);
        // Being a set, it ignores the order of rules in the plan.
        QSet<QString> blocks;
        for (const FilterRule& rule : *plan)
            if (rule.verdict == Verdict::block && !rule.protocol && !rule.remote && !rule.localInterface)
                blocks << q(describe(rule));
        QCOMPARE(blocks, (QSet<QString>{QStringLiteral("block outbound IPv4 (weight 0)"),
                                        QStringLiteral("block inbound IPv4 (weight 0)"),
                                        QStringLiteral("block outbound IPv6 (weight 0)"),
                                        QStringLiteral("block inbound IPv6 (weight 0)")}));
    }

    // Unlike an empty server, text that is present but no address fails the whole plan. The second
    // case shows that a trailing space is not trimmed away.
    void serverThatIsNoAddressGivesNoPlan()
    {
        QVERIFY(!planKillSwitch({.serverIp = "nl1.quindle.app"}));
        QVERIFY(!planKillSwitch({.serverIp = "192.0.2.10 "}));
    }

    // The key is what keeps a second enable from duplicating a filter and lets a new plan replace
    // only what changed, so it must depend on the whole rule and nothing else.
    void keysFollowTheRules()
    {
        // The first two plans come from equal settings, while the third differs only in the
        // server's address.
        const auto first = planKillSwitch({.serverIp = "192.0.2.10", .tunnelInterface = tunnel});
        const auto again = planKillSwitch({.serverIp = "192.0.2.10", .tunnelInterface = tunnel});
        const auto moved = planKillSwitch({.serverIp = "192.0.2.99", .tunnelInterface = tunnel});
        QVERIFY(first && again && moved);
        // Compares the plans as vectors, so the rules must also come out in the same order each
        // time.
        QCOMPARE(*again, *first);

        std::set<FilterKey> keys;
        // insert reports false in second when the key is already there, so two rules sharing a key
        // fail here, and the message names the later one.
        for (const FilterRule& rule : *first)
            QVERIFY2(keys.insert(rule.key).second, rule.name.c_str());

        std::set<FilterKey> movedKeys;
        for (const FilterRule& rule : *moved)
            movedKeys.insert(rule.key);
        // Each old rule must have lost its key exactly if it names the old server. For such a
        // rule, contains is false and aboutTheServer is true, so they differ and the check passes;
        // for a rule on other traffic it is the reverse. A server rule that kept its key, or
        // another rule that lost its own, makes both sides equal and fails.
        for (const FilterRule& rule : *first) {
            // A rule without a remote address counts as not about the server, so its key has to
            // survive the move.
            const bool aboutTheServer = rule.remote && formatIpAddress(rule.remote->address) == "192.0.2.10";
            QVERIFY2(movedKeys.contains(rule.key) != aboutTheServer, rule.name.c_str());
        }
    }
};

QTEST_GUILESS_MAIN(KillSwitchPlanTest)
#include "tst_killswitchplan.moc"
