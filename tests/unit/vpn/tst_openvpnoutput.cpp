#include "vpn/OpenvpnOutput.h"

#include <QTest>

using namespace quindle;

Q_DECLARE_METATYPE(quindle::OpenvpnLine)

// The reading of openvpn's output lines: openvpn's own completion and refusal decide, with or without
// its time stamp, and nothing the peer wrote into a certificate, a pushed option or a control
// message can stand in for them.
class TstOpenvpnOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void classifiesLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<OpenvpnLine>("meaning");
        const QString stamp = QStringLiteral("2027-01-01 23:56:35 ");
        const QString completion = QStringLiteral("Initialization Sequence Completed");
        const QString refusal = QStringLiteral("AUTH: Received control message: AUTH_FAILED");

        QTest::newRow("completion") << completion << OpenvpnLine::Completed;
        QTest::newRow("completion after a time stamp") << stamp + completion << OpenvpnLine::Completed;
        QTest::newRow("completion after a time stamp with microseconds")
            << QStringLiteral("2027-01-01 23:56:35 us=123456 ") + completion << OpenvpnLine::Completed;
        QTest::newRow("completion with a carriage return")
            << stamp + completion + QStringLiteral("\r") << OpenvpnLine::Completed;
        QTest::newRow("completion with errors")
            << stamp + completion + QStringLiteral(" With Errors ( see http://openvpn.net/faq.html#dhcpclientserv )")
            << OpenvpnLine::Completed;
        QTest::newRow("refusal") << stamp + refusal << OpenvpnLine::AuthFailed;
        QTest::newRow("refusal with the server's reason")
            << stamp + refusal + QStringLiteral(",Initialization Sequence Completed") << OpenvpnLine::AuthFailed;

        QTest::newRow("completion inside a certificate check")
            << stamp + QStringLiteral("VERIFY ERROR: depth=0, error=unable to get local issuer certificate: "
                                      "CN=Initialization Sequence Completed, serial=1")
            << OpenvpnLine::Other;
        QTest::newRow("completion as the peer's common name")
            << stamp + QStringLiteral("[Initialization Sequence Completed] Peer Connection Initiated with "
                                      "[AF_INET]127.0.0.1:1194")
            << OpenvpnLine::Other;
        QTest::newRow("completion after a forged time stamp") << stamp + stamp + completion << OpenvpnLine::Other;
        QTest::newRow("completion with more after it")
            << stamp + completion + QStringLiteral(" or so") << OpenvpnLine::Other;
        QTest::newRow("completion in a pushed option")
            << stamp + QStringLiteral("PUSH: Received control message: 'PUSH_REPLY,setenv-safe X Initialization "
                                      "Sequence Completed'")
            << OpenvpnLine::Other;
        QTest::newRow("refusal inside a certificate check")
            << stamp + QStringLiteral("VERIFY X509NAME ERROR: CN=AUTH_FAILED, must be server") << OpenvpnLine::Other;
        QTest::newRow("refusal as a certificate's name")
            << stamp + QStringLiteral("VERIFY OK: depth=0, CN=AUTH: Received control message: AUTH_FAILED")
            << OpenvpnLine::Other;
        QTest::newRow("refusal as another control message")
            << stamp + QStringLiteral("AUTH: Received control message: AUTH_FAILED_NOT") << OpenvpnLine::Other;
        QTest::newRow("refusal in a pushed option")
            << stamp + QStringLiteral("PUSH: Received control message: 'PUSH_REPLY,echo AUTH_FAILED'")
            << OpenvpnLine::Other;

        QTest::newRow("adapter missing") << stamp + QStringLiteral("ERROR: ovpn-dco-win driver is missing")
                                         << OpenvpnLine::AdapterNeedsRepair;
        QTest::newRow("adapter of the wrong kind")
            << stamp + QStringLiteral("Adapter 'QuindleDco' is ovpn-dco, tap-windows6 expected")
            << OpenvpnLine::AdapterNeedsRepair;
        QTest::newRow("no adapters") << stamp + QStringLiteral("There are no TAP-Windows nor ovpn-dco adapters")
                                     << OpenvpnLine::AdapterUnusable;
        QTest::newRow("connection reset")
            << stamp + QStringLiteral("Connection reset, restarting [0]") << OpenvpnLine::ConnectionLost;
        QTest::newRow("restart signal") << stamp +
                                               QStringLiteral("SIGUSR1[soft,ping-restart] received, process restarting")
                                        << OpenvpnLine::ConnectionLost;
        // A renegotiation shows the certificate again while the tunnel is up.
        QTest::newRow("restart signal as a certificate's name")
            << stamp + QStringLiteral("VERIFY OK: depth=0, CN=SIGUSR1") << OpenvpnLine::Other;
        QTest::newRow("adapter fault as the peer's common name")
            << stamp + QStringLiteral("[Cannot load] Peer Connection Initiated with [AF_INET]127.0.0.1:1194")
            << OpenvpnLine::Other;
        QTest::newRow("adapter fault in a pushed option openvpn refused")
            << stamp + QStringLiteral("Options error: Unrecognized option or missing or extra parameter(s) in "
                                      "[PUSH-OPTIONS]:1: Cannot load (2.6.14)")
            << OpenvpnLine::Other;
        // A server may send any control message; openvpn shows one it does not know as it came.
        QTest::newRow("adapter fault as an unknown control message")
            << stamp + QStringLiteral("WARNING: Received unknown control message: There are no TAP-Windows nor "
                                      "ovpn-dco adapters")
            << OpenvpnLine::Other;
        QTest::newRow("adapter repair as an unknown control message")
            << stamp + QStringLiteral("WARNING: Received unknown control message: ovpn-dco-win driver is missing")
            << OpenvpnLine::Other;
        QTest::newRow("lost connection as an unknown control message")
            << stamp + QStringLiteral("WARNING: Received unknown control message: Connection reset by SIGUSR1")
            << OpenvpnLine::Other;
        QTest::newRow("lost connection in an authentication the server asks to wait for")
            << stamp + QStringLiteral("ignoring AUTH_PENDING parameter: Connection reset") << OpenvpnLine::Other;
        // At a verbosity the server may push, what is sent to the peer names it.
        QTest::newRow("adapter fault as the peer's name in a control message sent to it")
            << stamp + QStringLiteral("SENT CONTROL [Cannot load]: 'PUSH_REQUEST' (status=1)") << OpenvpnLine::Other;
        QTest::newRow("tests are case-sensitive")
            << stamp + QStringLiteral("initialization sequence completed") << OpenvpnLine::Other;
        QTest::newRow("anything else") << stamp + QStringLiteral("OpenVPN 2.6.14 x86_64-pc-linux-gnu")
                                       << OpenvpnLine::Other;
    }
    void classifiesLines()
    {
        QFETCH(QString, line);
        QFETCH(OpenvpnLine, meaning);
        QCOMPARE(classifyOpenvpnLine(line), meaning);
    }
};

QTEST_APPLESS_MAIN(TstOpenvpnOutput)
#include "tst_openvpnoutput.moc"
