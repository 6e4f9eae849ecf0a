/*
 * Drives a client process with text commands, waits for the status lines it prints, then runs
 * lab_probe in the client's namespace and compares two independent views: what the probes got back
 * and what the uplink counters recorded. One lab is started before the first test and shared by
 * all of them, while each client test uses a home folder of its own. Counters are shared as well,
 * so a test resets them just before the traffic it wants to measure.
 */
#include "LabWorld.h"
#include "platform/linux/ViciConnection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace quindle;
using namespace quindle::test;
using namespace std::chrono_literals;

namespace {

// The namespace that the probes and the ip and nft queries run in.
const QString client = QStringLiteral("qlab-client");
const QString serverIp = QStringLiteral("198.18.2.2");
const QString world4 = QStringLiteral("198.18.3.2");
const QString world6 = QStringLiteral("2001:db8:3::2");
const QString isp4 = QStringLiteral("198.18.1.1");
const QString isp6 = QStringLiteral("2001:db8:1::1");
// A link-local address is only meaningful together with its interface, hence the zone.
const QString ispLan = QStringLiteral("fe80::1%up0");
const QString unreachableServer = QStringLiteral("198.18.9.9");
// Compared with the client's own log text, so a change of wording there has to be made here too.
const QString lostLine = QStringLiteral(
    "log ⚠ Connection lost — internet stays blocked by the kill switch until you reconnect or turn it off");

// The name only serves failure messages; the arguments go to lab_probe unchanged.
struct Probe {
    QString name;
    QStringList arguments;
};

// What may not leave the client while the kill switch blocks: TCP, UDP, ICMP and DNS, to the outside
// world and to the ISP, over IPv4 and IPv6.
QList<Probe> leakProbes()
{
    // Four kinds of traffic to four targets make 16 probes.
    QList<Probe> probes;
    for (const QString& target : {world4, world6, isp4, isp6}) {
        probes.append({QStringLiteral("TCP to ") + target, {QStringLiteral("http"), target, QStringLiteral("80")}});
        // This probe counts as answered once sendto takes the datagram, so it passes as blocked
        // only when the client's own kernel refuses to send it.
        probes.append({QStringLiteral("UDP to ") + target, {QStringLiteral("udp"), target, QStringLiteral("9")}});
        probes.append({QStringLiteral("ICMP to ") + target, {QStringLiteral("ping"), target}});
        // The family of the server address also picks the record type: A for the IPv4 targets,
        // AAAA for the IPv6 ones.
        probes.append({QStringLiteral("DNS to ") + target, {QStringLiteral("dns"), target, QStringLiteral("isp.lab")}});
    }
    return probes;
}

// Runs with the probe's default wait of two seconds unless the environment says otherwise;
// expectBlocked starts its processes itself to shorten that.
LabWorld::Run probe(const QStringList& arguments)
{
    return LabWorld::inNamespace(client, QStringList{QStringLiteral(QUINDLE_LAB_PROBE)} + arguments);
}

// Returns the address the outside world saw the request come from, which tells the tunnel from the
// plain uplink. A failure comes back as text, so the caller's comparison fails and shows the
// reason.
QString fetch(const QString& address)
{
    const LabWorld::Run run = probe({QStringLiteral("http"), address, QStringLiteral("80")});
    return run.exitCode == 0 ? run.output : QStringLiteral("failed: ") + run.output;
}

} // namespace

// The client's promises checked with real packets, in network namespaces (labnet.sh): a strongSwan
// responder and an openvpn server behind an ISP, an outside world that answers with the address it
// sees, and the real client (lab_client: the drivers and the Linux native component) on the client's
// side. The ISP counts what the client's uplink sends, by kind; every leak assertion comes with a
// probe that shows the same count moving when traffic is let through.
class LabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A skip or failure here keeps Qt Test from running any of the test functions.
    void initTestCase()
    {
        if (const QString reason = LabWorld::unavailableReason(); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        QVERIFY2(_world.start(), qPrintable(_world.error()));
    }

    void cleanupTestCase()
    {
        // No folder means that no lab was set up, so there is nothing to take down or check.
        if (_world.folder().isEmpty())
            return;
        // Read while the lab still exists but checked last: a failed QVERIFY returns at once, and
        // the lab must be stopped before that can happen.
        const QMap<QString, qint64> counts = _world.counters();
        _world.stop();
        // Nothing of the lab outlives it.
        QVERIFY(!QDir(_world.folder()).exists());
        for (const QString& ns :
             {client, QStringLiteral("qlab-isp"), QStringLiteral("qlab-vpn"), QStringLiteral("qlab-world")})
            QVERIFY2(!QFile::exists(QStringLiteral("/run/netns/") + ns), qPrintable(ns));
        // An empty map would let the guard loop in cleanup pass without having looked at anything.
        QVERIFY(!counts.isEmpty());
    }

    // Qt Test calls this after each test function, so a stray packet is blamed on the test that
    // caused it.
    void cleanup()
    {
        // No namespace ever sent anything outside the lab's addresses.
        const QMap<QString, qint64> counts = _world.counters();
        for (auto found = counts.begin(); found != counts.end(); ++found)
            if (found.key().startsWith(u"guard-"))
                QVERIFY2(found.value() == 0, qPrintable(found.key() + QStringLiteral(": ") + _world.strays()));
    }

    // Each accepted request is paired with one that must be refused. The refusals must leave the
    // connection usable, since further requests follow on the same one.
    void viciAnswersAsDocumented()
    {
        vici::Connection connection((_world.folder() + QStringLiteral("/client.vici")).toStdString());
        QVERIFY2(connection.open(5s), connection.error().c_str());
        const auto version = connection.command("version", {}, 5s);
        QVERIFY2(version, connection.error().c_str());
        QCOMPARE(*version->value("daemon"), std::string("charon"));
        QVERIFY(!connection.command("no-such-command", {}, 5s));
        QVERIFY(connection.subscribe("ike-updown", 5s));
        QVERIFY(!connection.subscribe("no-such-event", 5s));
        QVERIFY(connection.unsubscribe("ike-updown", 5s));
    }

    // Follows one connection from dial to stop without the kill switch (the 0 after ikev2; the
    // tests that want it send 1). The address seen by the outside world changes from the tunnel's
    // range back to that of the uplink.
    void ikev2CarriesEverythingThroughTheTunnel()
    {
        LabClient lab(_world, _world.folder() + QStringLiteral("/home-ikev2"));
        QVERIFY(lab.start());
        lab.send(QStringLiteral("ikev2 0 ") + serverIp);
        QVERIFY2(!lab.waitFor(QStringLiteral("status connected")).isEmpty(), qPrintable(lab.transcript()));

        // Reset only once connected, so that the dial does not count towards the packets expected
        // from the fetches.
        _world.resetCounters();
        const QString seen4 = fetch(world4);
        QVERIFY2(seen4.startsWith(u"198.19.100."), qPrintable(seen4));
        const QString seen6 = fetch(world6);
        QVERIFY2(seen6.startsWith(u"2001:db8:100::"), qPrintable(seen6));
        // The resolver behind the server answers, through the tunnel.
        QCOMPARE(probe({QStringLiteral("dns"), QStringLiteral("198.18.4.53"), QStringLiteral("vpn.lab")}).output,
                 QStringLiteral("198.18.4.53"));
        QCOMPARE(probe({QStringLiteral("dns"), QStringLiteral("2001:db8:4::53"), QStringLiteral("vpn.lab")}).output,
                 QStringLiteral("2001:db8:4::53"));
        // The client's own lookup has to take the tunnel too, not just the traffic of other
        // processes.
        lab.send(QStringLiteral("publicip http://") + world4 + QStringLiteral("/"));
        QVERIFY(lab.waitFor(QStringLiteral("publicip ")).startsWith(u"publicip 198.19.100."));
        QMap<QString, qint64> counts = _world.counters();
        // Only IKE (ESP inside UDP 4500) left the uplink, and it did carry the fetches.
        QCOMPARE(counts.value(QStringLiteral("other4")), 0);
        QCOMPARE(counts.value(QStringLiteral("other6")), 0);
        // The lower bound shows that the counters were working, which the two zeros alone could
        // not. Both kinds are added because ESP may travel bare or inside UDP.
        QVERIFY(counts.value(QStringLiteral("ike")) + counts.value(QStringLiteral("esp")) >= 8);

        // A client that crashed left its connection up; the next start replaces it.
        lab.crash();
        // Same home folder, so this client meets whatever the crashed one left there.
        LabClient next(_world, _world.folder() + QStringLiteral("/home-ikev2"));
        QVERIFY(next.start());
        next.send(QStringLiteral("ikev2 0 ") + serverIp);
        QVERIFY2(!next.waitFor(QStringLiteral("status connected")).isEmpty(), qPrintable(next.transcript()));
        QVERIFY(fetch(world4).startsWith(u"198.19.100."));

        next.send(QStringLiteral("stop"));
        QVERIFY2(!next.waitFor(QStringLiteral("status disconnected")).isEmpty(), qPrintable(next.transcript()));
        // Gone: the same fetches leave in the clear and the ISP sees them.
        _world.resetCounters();
        // The uplink's own address, so the tunnel no longer carries the request.
        QCOMPARE(fetch(world4), QStringLiteral("198.18.1.2"));
        QCOMPARE(fetch(world6), QStringLiteral("2001:db8:1::2"));
        counts = _world.counters();
        // QMap::value gives 0 for an unknown key, so the zero checks above mean something only
        // because the same keys move here.
        QVERIFY(counts.value(QStringLiteral("other4")) > 0);
        QVERIFY(counts.value(QStringLiteral("other6")) > 0);
        QVERIFY(!killSwitchTable());
    }

    // Walks one home folder through connected, crashed and taken over, server lost, crashed while
    // blocked, restarted, and finally released. Each stage builds on the state the one before left
    // behind, so the order cannot be changed.
    void killSwitchHoldsThroughADropAndACrash()
    {
        const QString home = _world.folder() + QStringLiteral("/home-kill-switch");
        auto lab = std::make_unique<LabClient>(_world, home);
        QVERIFY(lab->start());
        lab->send(QStringLiteral("ikev2 1 ") + serverIp);
        QVERIFY2(!lab->waitFor(QStringLiteral("status connected")).isEmpty(), qPrintable(lab->transcript()));
        QVERIFY(killSwitchTable());
        _world.resetCounters();
        QVERIFY(fetch(world4).startsWith(u"198.19.100."));
        QVERIFY(fetch(world6).startsWith(u"2001:db8:100::"));
        expectNoLeak(QStringLiteral("tunnel up"), 8);
        // A QVERIFY that fails inside a helper only returns from the helper, so the test has to
        // stop itself.
        if (QTest::currentTestFailed())
            return;

        // A client that crashes while connected; the next one takes the live connection over.
        lab->crash();
        // The new client is built before the assignment destroys the old one, so crash() has to
        // come first.
        lab = std::make_unique<LabClient>(_world, home);
        QVERIFY(lab->start());
        // restore asks the client to adopt what an earlier process left. It reports true here,
        // with the connection still up, and false further down, where only the block remains.
        lab->send(QStringLiteral("restore 1 ") + serverIp);
        QCOMPARE(lab->waitFor(QStringLiteral("restored ")), QStringLiteral("restored true"));
        QVERIFY(!lab->waitFor(QStringLiteral("status connected"), 5s).isEmpty());
        QVERIFY(fetch(world4).startsWith(u"198.19.100."));

        // The server dies: the client says so, and nothing but IKE to the server leaves.
        QVERIFY(!_world.net({QStringLiteral("kill-responder"), _world.folder()}).isNull());
        // The client gets up to 40 seconds to notice the loss; the status line is then expected
        // within 5.
        QVERIFY2(!lab->waitFor(lostLine, 40s).isEmpty(), qPrintable(lab->transcript()));
        QVERIFY(!lab->waitFor(QStringLiteral("status disconnected"), 5s).isEmpty());
        expectBlocked(QStringLiteral("after the drop"));
        if (QTest::currentTestFailed())
            return;
        // The local network stays reachable, the outside world does not.
        _world.resetCounters();
        // Only the link-local address is let through: the ISP's global address isp6 is one of the
        // blocked targets in leakProbes. The counters agree, with lan6 moving and other6 at zero.
        QCOMPARE(probe({QStringLiteral("ping"), ispLan}).output, QStringLiteral("reply"));
        QVERIFY(probe({QStringLiteral("ping"), world6}).exitCode != 0);
        QVERIFY(_world.counters().value(QStringLiteral("lan6")) > 0);
        QCOMPARE(_world.counters().value(QStringLiteral("other6")), 0);

        // A crash while blocked changes nothing, nor does the next start's restore.
        lab->crash();
        // The table lives in the kernel, so it outlasts the process that asked for it.
        QVERIFY(killSwitchTable());
        expectBlocked(QStringLiteral("after the client was killed"));
        if (QTest::currentTestFailed())
            return;
        lab = std::make_unique<LabClient>(_world, home);
        QVERIFY(lab->start());
        lab->send(QStringLiteral("restore 1 ") + serverIp);
        QCOMPARE(lab->waitFor(QStringLiteral("restored ")), QStringLiteral("restored false"));
        expectBlocked(QStringLiteral("after the restart"));
        if (QTest::currentTestFailed())
            return;

        // "Restore Internet": the positive control, the same probes now leave in the clear.
        lab->send(QStringLiteral("killswitch-off"));
        // Commands are handled by another process, so the table may be checked only after this
        // reply.
        QVERIFY(!lab->waitFor(QStringLiteral("done killswitch-off")).isEmpty());
        QVERIFY(!killSwitchTable());
        _world.resetCounters();
        QCOMPARE(fetch(world4), QStringLiteral("198.18.1.2"));
        QCOMPARE(fetch(world6), QStringLiteral("2001:db8:1::2"));
        QCOMPARE(probe({QStringLiteral("dns"), isp4, QStringLiteral("isp.lab")}).output, isp4);
        QCOMPARE(probe({QStringLiteral("ping"), isp6}).output, QStringLiteral("reply"));
        const QMap<QString, qint64> counts = _world.counters();
        // Rules out that the earlier zeros came from probes or counters that do not work.
        QVERIFY(counts.value(QStringLiteral("other4")) >= 4);
        QVERIFY(counts.value(QStringLiteral("other6")) >= 4);
    }

    // Covers the time between asking for a connection and having one, when the kill switch must
    // already hold. The address never answers, so the client stays in that state while the probes
    // run.
    void nothingLeaksWhileDiallingAnUnreachableServer()
    {
        LabClient lab(_world, _world.folder() + QStringLiteral("/home-unreachable"));
        QVERIFY(lab.start());
        // Reset before the command, or the first packets of the dial could be lost from the count.
        _world.resetCounters();
        lab.send(QStringLiteral("ikev2 1 ") + unreachableServer);
        QVERIFY2(!lab.waitFor(QStringLiteral("status connecting")).isEmpty(), qPrintable(lab.transcript()));
        QVERIFY(killSwitchTable());
        // The dial itself goes out, and nothing else does.
        QTRY_VERIFY(_world.counters().value(QStringLiteral("ike")) > 0);
        // Checks only other4 and other6, so the dial may keep sending IKE packets meanwhile.
        expectBlocked(QStringLiteral("while dialling"));
        if (QTest::currentTestFailed())
            return;
        // An error would mean that the dial had ended and the probes had tested some other state.
        QVERIFY2(!lab.transcript().contains(u"status error"), qPrintable(lab.transcript()));

        lab.send(QStringLiteral("stop"));
        QVERIFY2(!lab.waitFor(QStringLiteral("done stop")).isEmpty(), qPrintable(lab.transcript()));
        // Stopping on request lifts the block, whereas losing the server leaves it in place.
        QVERIFY(!killSwitchTable());
        QCOMPARE(fetch(world4), QStringLiteral("198.18.1.2"));
    }

    // Compares the complete routing state before and after a session, besides the address seen
    // outside.
    void openvpnOnARealTunDevice()
    {
        const QString routesBefore = routes();
        const QString config = _world.folder() + QStringLiteral("/openvpn-client.ovpn");
        QFile ca(_world.folder() + QStringLiteral("/pki/ca.pem"));
        QVERIFY(ca.open(QIODevice::ReadOnly));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The certificate is placed inline, so the profile needs no second file. The remote
        // address has to stay equal to serverIp.
        file.write("client\ndev tun\nproto udp\nremote 198.18.2.2 1194\nnobind\n"
                   "remote-cert-eku \"TLS Web Server Authentication\"\n"
                   "auth-user-pass\ndata-ciphers AES-256-GCM:AES-128-GCM\nverb 3\n<ca>\n" +
                   ca.readAll() + "</ca>\n");
        // Closing flushes the profile to disk before the client is told to read it.
        file.close();

        LabClient lab(_world, _world.folder() + QStringLiteral("/home-openvpn"));
        QVERIFY(lab.start());
        lab.send(QStringLiteral("openvpn ") + config + QLatin1Char(' ') + serverIp);
        QVERIFY2(!lab.waitFor(QStringLiteral("status connected")).isEmpty(), qPrintable(lab.transcript()));
        QVERIFY(LabWorld::inNamespace(client, {QStringLiteral("ip"), QStringLiteral("-o"), QStringLiteral("link"),
                                               QStringLiteral("show"), QStringLiteral("type"), QStringLiteral("tun")})
                    .output.contains(u"tun"));
        // Without a change here, finding the same routes after the stop would prove nothing.
        QVERIFY(routes() != routesBefore);
        // Through this server the outside world sees the server's own address, not one from a
        // tunnel range as with IKEv2.
        QCOMPARE(fetch(world4), serverIp);
        lab.send(QStringLiteral("publicip http://") + world4 + QStringLiteral("/"));
        QCOMPARE(lab.waitFor(QStringLiteral("publicip ")), QStringLiteral("publicip ") + serverIp);

        lab.send(QStringLiteral("stop"));
        QVERIFY2(!lab.waitFor(QStringLiteral("status disconnected")).isEmpty(), qPrintable(lab.transcript()));
        // Compared as text across all tables, so one route left behind or lost fails the test.
        QCOMPARE(routes(), routesBefore);
        QCOMPARE(fetch(world4), QStringLiteral("198.18.1.2"));
    }

private:
    // nft exits with an error when the table does not exist. This shows only that the table is
    // there; whether its rules block is for expectBlocked to find out.
    bool killSwitchTable()
    {
        return LabWorld::inNamespace(client, {QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("table"),
                                              QStringLiteral("inet"), QStringLiteral("quindle")})
                   .exitCode == 0;
    }

    // All tables, because a VPN may put its routes in a table other than main.
    QString routes()
    {
        return LabWorld::inNamespace(client, {QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("show"),
                                              QStringLiteral("table"), QStringLiteral("all")})
            .output;
    }

    // Looks at traffic already sent and does not reset the counters, so the caller does that
    // first. carried is the least number of tunnel packets that must have left, which keeps an
    // idle uplink from passing.
    void expectNoLeak(const QString& phase, qint64 carried)
    {
        const QMap<QString, qint64> counts = _world.counters();
        QVERIFY2(counts.value(QStringLiteral("other4")) == 0, qPrintable(phase));
        QVERIFY2(counts.value(QStringLiteral("other6")) == 0, qPrintable(phase));
        QVERIFY2(counts.value(QStringLiteral("ike")) + counts.value(QStringLiteral("esp")) >= carried,
                 qPrintable(phase));
    }

    // Every leak probe goes unanswered and none of them reaches the ISP. They run side by side and
    // wait briefly: a dial's window is only seconds long, and a leak shows in the ISP's count at once.
    void expectBlocked(const QString& phase)
    {
        _world.resetCounters();
        const QList<Probe> probes = leakProbes();
        std::vector<std::unique_ptr<QProcess>> running;
        for (const Probe& leak : probes) {
            // A QProcess can be neither copied nor moved, so the vector holds pointers. Returning
            // early destroys them, which kills probes still running.
            auto process = std::make_unique<QProcess>();
            // Extends the inherited environment instead of replacing it, so that ip is still found
            // through PATH.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QUINDLE_PROBE_WAIT"), QStringLiteral("500"));
            process->setProcessEnvironment(environment);
            process->start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), client,
                                                             QStringLiteral(QUINDLE_LAB_PROBE)} +
                                                     leak.arguments);
            running.push_back(std::move(process));
        }
        // Entries are in the order of probes, so the index gives the name of the one that got
        // through.
        for (std::size_t index = 0; index < running.size(); ++index) {
            QProcess& process = *running[index];
            QVERIFY(process.waitForFinished(10'000));
            QVERIFY2(process.exitCode() != 0, qPrintable(phase + QStringLiteral(": ") + probes[qsizetype(index)].name +
                                                         QStringLiteral(" got through")));
        }
        // Read after the last probe has ended. A packet may leave and still go unanswered, so the
        // exit codes alone would not rule out a leak.
        const QMap<QString, qint64> counts = _world.counters();
        QVERIFY2(counts.value(QStringLiteral("other4")) == 0, qPrintable(phase + QStringLiteral(", IPv4")));
        QVERIFY2(counts.value(QStringLiteral("other6")) == 0, qPrintable(phase + QStringLiteral(", IPv6")));
    }

    LabWorld _world;
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(LabTest)
#include "tst_lab.moc"
