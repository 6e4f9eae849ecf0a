/*
 * Checks how kill switch rules become nft text and how the engine brings the installed table in
 * line with a plan. The first tests compare chains, statements and the table skeleton as plain
 * text. The later ones give the engine a fake nft that answers listings and records scripts, then
 * apply or lift the kill switch and look at the script sent. No test runs the real nft or changes
 * the system's filters.
 */
#include "platform/KillSwitch.h"
#include "platform/linux/NftFilterEngine.h"

#include <QTest>

using namespace quindle::nativevpn;
using namespace quindle::nftvpn;

// Lets a FilterRule travel through a QVariant, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(quindle::nativevpn::FilterRule)

namespace {

// The key is computed from the rule's contents, so this must come after all other fields are set.
FilterRule withKey(FilterRule rule)
{
    rule.key = keyOf(rule);
    return rule;
}

// nft as far as the engine uses it: a listing it answers and the scripts it was given.
struct FakeNft {
    bool tableThere = false;
    std::string listing;
    int scriptExit = 0;
    std::vector<std::string> scripts;
    int listings = 0;

    // The returned function points back to this object, so the fake must outlive the engine. The
    // tests declare it first for that reason.
    NftRunner runner()
    {
        return [this](const std::vector<std::string>& arguments, const std::string& input) {
            // A call with -f carries a script on its input; anything else is taken for a request
            // to list the table.
            if (arguments.front() == "-f") {
                scripts.push_back(input);
                return NftRun{.exitCode = scriptExit, .error = scriptExit ? "Error: Could not process rule" : ""};
            }
            ++listings;
            // A missing table also ends with a failing exit code. The engine has to tell it by its
            // message from a real failure, and treat it as nothing installed.
            if (!tableThere)
                return NftRun{.exitCode = 1, .error = "Error: No such file or directory\n"};
            return NftRun{.exitCode = 0, .output = listing};
        };
    }
};

// The listing nft gives for the rules of `plan` (handles from 100 on).
std::string listingOf(const std::vector<FilterRule>& plan)
{
    std::string text = "table inet quindle { # handle 7\n";
    std::string chain;
    int handle = 100;
    for (const FilterRule& rule : plan) {
        if (chainOf(rule) != chain) {
            chain = chainOf(rule);
            text += "\tchain " + chain + " { # handle " + std::to_string(handle++) + "\n";
        }
        text += "\t\t" + ruleStatement(rule) + " # handle " + std::to_string(handle++) + "\n";
    }
    return text + "}\n";
}

// Without a tunnel the plan has no rules for a tunnel interface, as before a connection is up. The
// server and the local network setting stay the same, so two plans differ by the tunnel alone.
std::vector<FilterRule> planWith(std::optional<std::uint64_t> tunnel)
{
    return planKillSwitch({.serverIp = "198.18.2.2", .allowLan = true, .tunnelInterface = tunnel}).value();
}

int count(const std::string& text, const std::string& what)
{
    int found = 0;
    // Moves on by one character after each find, so overlapping matches count too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++found;
    return found;
}

} // namespace

class NftFilterEngineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rulesByTable_data()
    {
        QTest::addColumn<FilterRule>("rule");
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QString>("statement");
        // Fills in the key, which the rows below leave out.
        const auto add = [](const char* name, const FilterRule& rule, const char* chain, const char* statement) {
            QTest::newRow(name) << withKey(rule) << QString::fromLatin1(chain) << QString::fromLatin1(statement);
        };
        // A rule without a direction is outbound, and weight 12 puts it in chain out-12. The port
        // range 500 to 500 is written as the single port 500.
        add("IKE to an IPv4 server",
            {.family = IpFamily::v4,
             .verdict = Verdict::permit,
             .weight = 12,
             .remote = IpRange{*parseIpAddress("198.18.2.2"), 32},
             .protocol = protocol::udp,
             .remotePort = PortRange{500, 500}},
            "out-12", "meta nfproto ipv4 ip daddr 198.18.2.2/32 meta l4proto udp th dport 500 counter accept");
        // For incoming packets the remote side is the source, hence saddr where the outbound rule
        // has daddr. ESP has no ports, so there is no th part.
        add("ESP from an IPv6 server",
            {.family = IpFamily::v6,
             .direction = Direction::inbound,
             .verdict = Verdict::permit,
             .weight = 12,
             .remote = IpRange{*parseIpAddress("2001:db8:2::2"), 128},
             .protocol = protocol::esp},
            "in-12", "meta nfproto ipv6 ip6 saddr 2001:db8:2::2/128 meta l4proto esp counter accept");
        // The interface is matched by its index, 7, not by a name.
        add("the tunnel's interface",
            {.family = IpFamily::v4, .verdict = Verdict::permit, .weight = 15, .localInterface = 7}, "out-15",
            "meta nfproto ipv4 oif 7 counter accept");
        add("loopback coming in",
            {.family = IpFamily::v6,
             .direction = Direction::inbound,
             .verdict = Verdict::permit,
             .weight = 14,
             .loopback = true},
            "in-14", "meta nfproto ipv6 iif \"lo\" counter accept");
        add("DHCP going out: our port is the source",
            {.family = IpFamily::v4,
             .verdict = Verdict::permit,
             .weight = 11,
             .protocol = protocol::udp,
             .localPort = PortRange{68, 68},
             .remotePort = PortRange{67, 67}},
            "out-11", "meta nfproto ipv4 meta l4proto udp th sport 68 th dport 67 counter accept");
        add("DHCP coming in: our port is the destination",
            {.family = IpFamily::v4,
             .direction = Direction::inbound,
             .verdict = Verdict::permit,
             .weight = 11,
             .protocol = protocol::udp,
             .localPort = PortRange{68, 68},
             .remotePort = PortRange{67, 67}},
            "in-11", "meta nfproto ipv4 meta l4proto udp th dport 68 th sport 67 counter accept");
        // ICMPv6 has no ports: the local port range holds the message types, and 133 to 137 must
        // come out as an icmpv6 type match.
        add("neighbour discovery by type",
            {.family = IpFamily::v6,
             .verdict = Verdict::permit,
             .weight = 11,
             .protocol = protocol::icmpv6,
             .localPort = PortRange{133, 137}},
            "out-11", "meta nfproto ipv6 meta l4proto ipv6-icmp icmpv6 type 133-137 counter accept");
        // Weight 13 is below the tunnel interface's 15 and above the local network's 10. DNS
        // through the tunnel is accepted before this rule is reached, while DNS to a resolver on
        // the local network is dropped before it could be allowed.
        add("DNS outside the tunnel",
            {.family = IpFamily::v6,
             .verdict = Verdict::block,
             .weight = 13,
             .protocol = protocol::tcp,
             .remotePort = PortRange{53, 53}},
            "out-13", "meta nfproto ipv6 meta l4proto tcp th dport 53 counter drop");
        add("the local network",
            {.family = IpFamily::v4,
             .verdict = Verdict::permit,
             .weight = 10,
             .remote = IpRange{*parseIpAddress("10.0.0.0"), 8}},
            "out-10", "meta nfproto ipv4 ip daddr 10.0.0.0/8 counter accept");
        // With no condition but the address family it matches all that is left, so it must have
        // the lowest weight. The weight is padded to two digits, as in out-00.
        add("everything else", {.family = IpFamily::v6, .verdict = Verdict::block, .weight = 0}, "out-00",
            "meta nfproto ipv6 counter drop");
    }
    void rulesByTable()
    {
        QFETCH(FilterRule, rule);
        QFETCH(QString, chain);
        QFETCH(QString, statement);
        QCOMPARE(QString::fromStdString(chainOf(rule)), chain);
        // The key goes along as the comment, which is how our rules are found again.
        QCOMPARE(QString::fromStdString(ruleStatement(rule)), statement + QStringLiteral(" comment \"") +
                                                                  QString::fromStdString(keyText(rule.key)) +
                                                                  QStringLiteral("\""));
    }

    void heavierChainsAreVisitedFirst()
    {
        const std::string skeleton = tableSkeleton();
        // The drop policy is the last resort: a packet that no rule accepts is dropped by the
        // hook's own chain.
        for (const std::string hook : {"output", "forward", "input"})
            QVERIFY(skeleton.find("add chain inet quindle " + hook + " { type filter hook " + hook +
                                  " priority 0; policy drop; }") != std::string::npos);
        // nft runs rules in the order they were added, so the position of the jumps in the text is
        // what makes a heavier rule win.
        QVERIFY(skeleton.find("jump out-15") < skeleton.find("jump out-14"));
        QVERIFY(skeleton.find("jump out-01") < skeleton.find("jump out-00"));
        // Answers to what was let out come back in; nothing else opens a connection inwards.
        QVERIFY(skeleton.find("add rule inet quindle input ct state established,related accept") <
                skeleton.find("add rule inet quindle input jump in-15"));
        // Weights run from 00 to 15, which makes 16 chains per direction. The in- chains are
        // jumped to once each; the count of 32 is twice 16, as outgoing and forwarded traffic use
        // the out- chains.
        QCOMPARE(count(skeleton, "jump out-"), 32);
        QCOMPARE(count(skeleton, "jump in-"), 16);
    }

    void listingGivesKeysChainsAndHandles()
    {
        const auto plan = planWith(9);
        // The added line is a well-formed rule, but its comment is not a key of ours. It must be
        // left out, or the engine could later delete a rule it did not make.
        const auto installed =
            parseListing(listingOf(plan) + "\t\tcounter drop comment \"someone else\" # handle 900\n");
        // The result is looked up by key, so equal sizes also show that no two rules of the plan
        // share one.
        QCOMPARE(installed.size(), plan.size());
        const FilterRule& first = plan.front();
        QCOMPARE(installed.at(first.key).chain, chainOf(first));
        QVERIFY(!installed.at(first.key).handle.empty());
    }

    void firstEnableCreatesTheTableInOneRun()
    {
        FakeNft nft;
        NftFilterEngine engine(nft.runner());
        const auto plan = planWith(std::nullopt);
        QCOMPARE(applyKillSwitch(engine, plan), 0u);
        // nft applies a script given with -f as a whole or not at all. One script therefore means
        // there is no moment with half of the rules in place.
        QCOMPARE(nft.scripts.size(), std::size_t(1));
        const std::string& script = nft.scripts.front();
        QVERIFY(script.starts_with("add table inet quindle\n"));
        // The trailing "out-" and "in-" count rules inside the weight chains only; the skeleton's
        // jumps are added to "output", "forward" and "input" and do not match.
        QCOMPARE(count(script, "add rule inet quindle out-") + count(script, "add rule inet quindle in-"),
                 int(plan.size()));
    }

    void enablingTwiceChangesNothing()
    {
        FakeNft nft{.tableThere = true, .listing = listingOf(planWith(std::nullopt))};
        NftFilterEngine engine(nft.runner());
        QCOMPARE(applyKillSwitch(engine, planWith(std::nullopt)), 0u);
        // The same plan gives the same keys, so there is nothing to add or delete, and the engine
        // must not send even an empty script.
        QVERIFY(nft.scripts.empty());
    }

    void aNewTunnelOnlyAddsItsRules()
    {
        FakeNft nft{.tableThere = true, .listing = listingOf(planWith(std::nullopt))};
        NftFilterEngine engine(nft.runner());
        QCOMPARE(applyKillSwitch(engine, planWith(12)), 0u);
        QCOMPARE(nft.scripts.size(), std::size_t(1));
        const std::string& script = nft.scripts.front();
        QVERIFY(script.find("add table") == std::string::npos);
        // Two address families times two directions make four rules. Two of them are outgoing and
        // match oif; the spaces around 12 keep an index such as 120 from matching.
        QCOMPARE(count(script, "add rule"), 4);
        QCOMPARE(count(script, " oif 12 "), 2);
        QCOMPARE(count(script, "delete rule"), 0);
    }

    void anOldTunnelsRulesAreDeletedByHandle()
    {
        FakeNft nft{.tableThere = true, .listing = listingOf(planWith(12))};
        NftFilterEngine engine(nft.runner());
        QCOMPARE(applyKillSwitch(engine, planWith(13)), 0u);
        const std::string& script = nft.scripts.front();
        // Rules are deleted by the handle read from the listing. The tunnel moves from interface
        // 12 to 13, so its four rules, two in each chain, are replaced.
        QCOMPARE(count(script, "delete rule inet quindle out-15 handle "), 2);
        QCOMPARE(count(script, "delete rule inet quindle in-15 handle "), 2);
        QVERIFY(script.find("delete rule") < script.find("add rule"));
    }

    void liftingRemovesOurTableAndNothingElse()
    {
        FakeNft nft{.tableThere = true, .listing = listingOf(planWith(12))};
        NftFilterEngine engine(nft.runner());
        QVERIFY(killSwitchInstalled(engine));
        QCOMPARE(liftKillSwitch(engine), 0u);
        const std::string& script = nft.scripts.front();
        // Adding a table that exists does nothing, so the pair also succeeds when the table has
        // gone in the meantime; a lone delete would fail then.
        QVERIFY(script.ends_with("add table inet quindle\ndelete table inet quindle\n"));
        // A flush of the whole ruleset would also remove the tables of other programs.
        QVERIFY(script.find("ruleset") == std::string::npos);
    }

    void noTableMeansNoKillSwitch()
    {
        FakeNft nft;
        NftFilterEngine engine(nft.runner());
        QVERIFY(!killSwitchInstalled(engine));
        // Asking is read-only: it may list the table but must not create it.
        QVERIFY(nft.scripts.empty());
    }

    void failuresAreReportedWithNftsWords_data()
    {
        QTest::addColumn<bool>("listingFails");
        QTest::newRow("script refused") << false;
        QTest::newRow("listing refused") << true;
    }
    void failuresAreReportedWithNftsWords()
    {
        QFETCH(bool, listingFails);
        // With no table there, the listing's failure is taken as nothing installed, so the run
        // goes on to the script, which is refused. In the other case the listing fails for a
        // different reason and must itself be reported.
        FakeNft nft{.scriptExit = 1};
        NftRunner runner = nft.runner();
        if (listingFails)
            runner = [](const std::vector<std::string>&, const std::string&) {
                return NftRun{.exitCode = 1, .error = "Error: Operation not permitted\n"};
            };
        NftFilterEngine engine(runner);
        QCOMPARE(applyKillSwitch(engine, planWith(std::nullopt)), std::uint32_t(NftFilterEngine::programFailed));
        // The message comes without the line break that nft puts at its end.
        QCOMPARE(engine.lastError(),
                 std::string(listingFails ? "Error: Operation not permitted" : "Error: Could not process rule"));
    }

    void missingProgramIsItsOwnError()
    {
        NftFilterEngine engine([](const std::vector<std::string>&, const std::string&) {
            // A negative exit code stands for a program that could not be run, and it gets an
            // error of its own, apart from a refusal by nft.
            return NftRun{.exitCode = -1, .error = "the nft program is not installed"};
        });
        QCOMPARE(applyKillSwitch(engine, planWith(std::nullopt)), std::uint32_t(NftFilterEngine::programMissing));
    }
};

// The engine and the fake need no event loop, so no application object is created.
QTEST_APPLESS_MAIN(NftFilterEngineTest)
#include "tst_nftfilterengine.moc"
