/*
 * Checks the TransportTokens table entry by entry, then the coroutine that turns saved settings
 * back into one of its tokens. The table tests only read entries through find, orIkev2 and all.
 * The currentDesktopToken rows depend on shared process state: the preference store singleton,
 * written through PreferencesManager, and the static WindowsVpnConfig::transport. The store is
 * reset before each row, while the test body puts the static back itself.
 */
#include "TestSupport.h"
#include "app/ProcessValues.h"
#include "catalogue/TransportTokens.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"

#include <QFile>
#include <QTest>

using namespace quindle;
using test::await;

class TransportTokensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Qt Test calls init before each data row as well, so a protocol saved by one row is gone
        // when a later row expects nothing saved.
        QFile::remove(PreferenceStore::instance().filePath());
        PreferenceStore::instance().unload();
    }

    // The finder's VLESS label is the one without blanks around the dot.
    void everyTokenHasItsSavedValuesAndLabels_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("saved");  // vpn_transport | openvpn_protocol | protocols key
        QTest::addColumn<QString>("labels"); // home | connect log | finder
        QTest::newRow("udp") << "openvpn_udp"
                             << "openvpn|UDP|openvpn_udp"
                             << "OpenVPN UDP|OpenVPN|OpenVPN UDP";
        QTest::newRow("tcp") << "openvpn_tcp"
                             << "openvpn|TCP|openvpn_tcp"
                             << "OpenVPN TCP|OpenVPN|OpenVPN TCP";
        // The middle part is empty because this transport has no OpenVPN protocol. Both bars stay,
        // since the join below always writes three parts.
        QTest::newRow("ikev2") << "ikev2"
                               << "ikev2||ikev2"
                               << "IKEv2|IKEv2|IKEv2";
        QTest::newRow("vless") << "vless"
                               << "vless||vless"
                               << "VLESS · Reality|VLESS · Reality|VLESS·Reality";
        QTest::newRow("hysteria2") << "hysteria2"
                                   << "hysteria2||hysteria2"
                                   << "Hysteria2|Hysteria2|Hysteria2";
    }
    void everyTokenHasItsSavedValuesAndLabels()
    {
        QFETCH(QString, token);
        QFETCH(QString, saved);
        QFETCH(QString, labels);
        const TransportToken* entry = TransportTokens::find(token);
        // QVERIFY leaves the function on failure, so the dereferences below never run on a null
        // entry.
        QVERIFY(entry);
        QCOMPARE(QStringList({entry->savedTransport.toString(), entry->savedOpenVpnProtocol.toString(),
                              entry->protocolsKey.toString()})
                     .join(u'|'),
                 saved);
        QCOMPARE(
            QStringList({entry->homeLabel.toString(), entry->connectLogLabel.toString(), entry->finderLabel.toString()})
                .join(u'|'),
            labels);
    }

    void unknownTextsCountAsIkev2()
    {
        // "openvpn" is the saved transport of two entries but the token of neither, so a lookup by
        // token must not find it.
        QVERIFY(!TransportTokens::find(u"openvpn"));
        QVERIFY(!TransportTokens::find(u"wireguard"));
        QCOMPARE(TransportTokens::orIkev2(u"wireguard").token, tokens::ikev2);
        QCOMPARE(TransportTokens::orIkev2(u"").token, tokens::ikev2);
        QCOMPARE(TransportTokens::orIkev2(u"vless").token, tokens::vless);
        // Matches the five data rows above; a new token needs its own row there and a new count
        // here.
        QCOMPARE(TransportTokens::all().size(), std::size_t(5));
    }

    void currentDesktopToken_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("savedProtocol"); // empty: nothing saved
        QTest::addColumn<QString>("expected");
        QTest::newRow("openvpn, nothing saved") << "openvpn"
                                                << ""
                                                << "openvpn_udp";
        QTest::newRow("openvpn, UDP") << "openvpn"
                                      << "UDP"
                                      << "openvpn_udp";
        QTest::newRow("openvpn, TCP") << "openvpn"
                                      << "TCP"
                                      << "openvpn_tcp";
        // The saved protocol is compared with its case: "tcp" is not "TCP" and ends as UDP, just
        // like an absent value.
        QTest::newRow("openvpn, lower-case tcp") << "openvpn"
                                                 << "tcp"
                                                 << "openvpn_udp";
        QTest::newRow("ikev2 ignores the protocol") << "ikev2"
                                                    << "TCP"
                                                    << "ikev2";
        QTest::newRow("vless") << "vless"
                               << ""
                               << "vless";
        QTest::newRow("hysteria2") << "hysteria2"
                                   << "UDP"
                                   << "hysteria2";
    }
    void currentDesktopToken()
    {
        QFETCH(QString, transport);
        QFETCH(QString, savedProtocol);
        QFETCH(QString, expected);
        if (!savedProtocol.isEmpty())
            await(PreferencesManager().saveOpenVPNProtocol(savedProtocol));
        const QString previous = std::exchange(WindowsVpnConfig::transport, transport);
        // The qualifier is needed because this slot has the same name and would otherwise hide the
        // function under test.
        const QString token = await(quindle::currentDesktopToken());
        // Restored before the comparison, since a failing QCOMPARE returns at once and would leave
        // this row's transport set for later tests.
        WindowsVpnConfig::transport = previous;
        QCOMPARE(token, expected);
    }
};

QTEST_GUILESS_MAIN(TransportTokensTest)
#include "tst_transporttokens.moc"
