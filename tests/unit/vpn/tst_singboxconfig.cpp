/*
 * Pins the exact JSON text that buildSingboxConfig produces for three endpoints. Each data row
 * pairs an endpoint and a controller secret with a golden byte string, and the single test slot
 * serializes the built document and compares the two as text. Key order and left-out keys
 * therefore count as much as values do. The controller port and the server address are fixed in
 * the test slot and stand literally in the goldens, so changing either one means changing all
 * three rows.
 */
#include "vpn/SingboxConfig.h"

#include <QTest>

#include <nlohmann/json.hpp>

// Test columns and QFETCH go through Qt's meta-type system, which has to know the struct. The
// macro must stand outside any namespace and take the qualified name.
Q_DECLARE_METATYPE(quindle::StealthEndpoint)

using namespace quindle;

namespace {

// The values differ from what the bare endpoint below falls back to: the TLS name is not the
// domain, and the fingerprint is firefox where the fallback is chrome. A default that wrongly won
// over a given field would show in the golden.
StealthEndpoint vlessEndpoint()
{
    // Designated initializers must keep the order in which the struct declares its fields; a field
    // that is not named takes its default.
    return StealthEndpoint{.protocol = StealthProtocol::vless,
                           .domain = QStringLiteral("nl1.example.net"),
                           .port = 8443,
                           .credential = QStringLiteral("0b3c9a52-7f1e-4c1a-9d55-2f7c3a1e8b90"),
                           .serverName = QStringLiteral("www.example.com"),
                           .flow = QStringLiteral("xtls-rprx-vision"),
                           .publicKey = QStringLiteral("Zx3bPUBLICkey"),
                           .shortId = QStringLiteral("6ba85179e30d4fc2"),
                           .fingerprint = QStringLiteral("firefox")};
}

// Everything optional left out or empty; the domain stands in for the TLS name.
StealthEndpoint bareVlessEndpoint()
{
    // The flow and the short id disappear from the document, the fingerprint becomes chrome, and
    // the public key stays as an empty string.
    return StealthEndpoint{.protocol = StealthProtocol::vless,
                           .domain = QStringLiteral("nl1.example.net"),
                           .port = 443,
                           .credential = QStringLiteral("uuid-1"),
                           .serverName = QString(),
                           .shortId = QString()};
}

// The VLESS-only fields are set to show that a Hysteria2 document ignores them.
StealthEndpoint hysteria2Endpoint()
{
    // The quote inside the credential checks escaping: p"ss has to appear as p\"ss in the JSON
    // text. The golden is a raw string, so its backslash is a real character.
    return StealthEndpoint{.protocol = StealthProtocol::hysteria2,
                           .domain = QStringLiteral("nl1.example.net"),
                           .port = 4443,
                           .credential = QStringLiteral("p\"ss"),
                           .flow = QStringLiteral("xtls-rprx-vision"),
                           .publicKey = QStringLiteral("Zx3bPUBLICkey"),
                           .shortId = QStringLiteral("6ba8"),
                           .fingerprint = QStringLiteral("chrome")};
}

} // namespace

class TstSingboxConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the two slots by name: the one ending in _data fills the table first, then the
    // other runs once for each row.
    void writesTheDocument_data();
    void writesTheDocument();
};

void TstSingboxConfig::writesTheDocument_data()
{
    // Names and types must match the QFETCH lines in the test slot, and each row has to stream its
    // values in this column order.
    QTest::addColumn<StealthEndpoint>("endpoint");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QByteArray>("golden");

    // The raw string pieces are joined with nothing between them, so every comma has to be inside
    // a piece. This VLESS document resolves remotely over TCP, uses the gvisor stack and rejects
    // UDP to port 443, the port QUIC normally uses.
    QTest::newRow("VLESS with flow, short id and public key")
        << vlessEndpoint() << QStringLiteral("0123456789abcdef")
        << QByteArray(
               R"({"log":{"level":"warn","timestamp":true},)"
               R"("experimental":{"clash_api":{"external_controller":"127.0.0.1:20123","secret":"0123456789abcdef"}},)"
               R"("dns":{"servers":[)"
               R"({"type":"tcp","tag":"remote","server":"1.1.1.1","server_port":53,"detour":"proxy"},)"
               R"({"type":"udp","tag":"local","server":"1.1.1.1"},)"
               R"({"type":"fakeip","tag":"fakeip","inet4_range":"198.18.0.0/15"}],)"
               R"("rules":[{"query_type":["A","AAAA"],"action":"route","server":"fakeip"}],)"
               R"("final":"remote","independent_cache":true,"strategy":"ipv4_only"},)"
               R"("inbounds":[{"type":"tun","tag":"tun-in","interface_name":"QuindleTun","address":["172.19.0.1/30"],)"
               R"("mtu":9000,"auto_route":true,"strict_route":true,"stack":"gvisor"}],)"
               R"("outbounds":[{"type":"vless","tag":"proxy","server":"203.0.113.7","server_port":8443,)"
               R"("uuid":"0b3c9a52-7f1e-4c1a-9d55-2f7c3a1e8b90","network":"tcp","flow":"xtls-rprx-vision",)"
               R"("tls":{"enabled":true,"server_name":"www.example.com",)"
               R"("utls":{"enabled":true,"fingerprint":"firefox"},)"
               R"("reality":{"enabled":true,"public_key":"Zx3bPUBLICkey","short_id":"6ba85179e30d4fc2"}}},)"
               R"({"type":"direct","tag":"direct"}],)"
               R"("route":{"rules":[{"action":"sniff"},{"protocol":"dns","action":"hijack-dns"},)"
               R"({"network":"udp","port":443,"action":"reject"}],"final":"proxy","auto_detect_interface":true,)"
               R"("default_domain_resolver":{"server":"local","strategy":"prefer_ipv4"}}})");

    // A null secret drops the "secret" key altogether instead of writing an empty one, and the
    // domain appears as server_name.
    QTest::newRow("VLESS without flow, short id, public key, TLS name or secret")
        << bareVlessEndpoint() << QString()
        << QByteArray(
               R"({"log":{"level":"warn","timestamp":true},)"
               R"("experimental":{"clash_api":{"external_controller":"127.0.0.1:20123"}},)"
               R"("dns":{"servers":[)"
               R"({"type":"tcp","tag":"remote","server":"1.1.1.1","server_port":53,"detour":"proxy"},)"
               R"({"type":"udp","tag":"local","server":"1.1.1.1"},)"
               R"({"type":"fakeip","tag":"fakeip","inet4_range":"198.18.0.0/15"}],)"
               R"("rules":[{"query_type":["A","AAAA"],"action":"route","server":"fakeip"}],)"
               R"("final":"remote","independent_cache":true,"strategy":"ipv4_only"},)"
               R"("inbounds":[{"type":"tun","tag":"tun-in","interface_name":"QuindleTun","address":["172.19.0.1/30"],)"
               R"("mtu":9000,"auto_route":true,"strict_route":true,"stack":"gvisor"}],)"
               R"("outbounds":[{"type":"vless","tag":"proxy","server":"203.0.113.7","server_port":443,)"
               R"("uuid":"uuid-1","network":"tcp",)"
               R"("tls":{"enabled":true,"server_name":"nl1.example.net",)"
               R"("utls":{"enabled":true,"fingerprint":"chrome"},)"
               R"("reality":{"enabled":true,"public_key":""}}},)"
               R"({"type":"direct","tag":"direct"}],)"
               R"("route":{"rules":[{"action":"sniff"},{"protocol":"dns","action":"hijack-dns"},)"
               R"({"network":"udp","port":443,"action":"reject"}],"final":"proxy","auto_detect_interface":true,)"
               R"("default_domain_resolver":{"server":"local","strategy":"prefer_ipv4"}}})");

    // Differs from VLESS beyond the outbound: remote DNS goes over UDP with no port given, the
    // stack is "system", and the rule rejecting UDP 443 is absent. The TLS block has an h3 ALPN
    // entry but no utls or reality part.
    QTest::newRow("Hysteria2")
        << hysteria2Endpoint() << QStringLiteral("0123456789abcdef")
        << QByteArray(
               R"({"log":{"level":"warn","timestamp":true},)"
               R"("experimental":{"clash_api":{"external_controller":"127.0.0.1:20123","secret":"0123456789abcdef"}},)"
               R"("dns":{"servers":[{"type":"udp","tag":"remote","server":"1.1.1.1","detour":"proxy"},)"
               R"({"type":"udp","tag":"local","server":"1.1.1.1"},)"
               R"({"type":"fakeip","tag":"fakeip","inet4_range":"198.18.0.0/15"}],)"
               R"("rules":[{"query_type":["A","AAAA"],"action":"route","server":"fakeip"}],)"
               R"("final":"remote","independent_cache":true,"strategy":"ipv4_only"},)"
               R"("inbounds":[{"type":"tun","tag":"tun-in","interface_name":"QuindleTun","address":["172.19.0.1/30"],)"
               R"("mtu":9000,"auto_route":true,"strict_route":true,"stack":"system"}],)"
               R"("outbounds":[{"type":"hysteria2","tag":"proxy","server":"203.0.113.7","server_port":4443,)"
               R"("password":"p\"ss",)"
               R"("tls":{"enabled":true,"server_name":"nl1.example.net","alpn":["h3"]}},)"
               R"({"type":"direct","tag":"direct"}],)"
               R"("route":{"rules":[{"action":"sniff"},{"protocol":"dns","action":"hijack-dns"}],)"
               R"("final":"proxy","auto_detect_interface":true,)"
               R"("default_domain_resolver":{"server":"local","strategy":"prefer_ipv4"}}})");
}

void TstSingboxConfig::writesTheDocument()
{
    QFETCH(StealthEndpoint, endpoint);
    QFETCH(QString, secret);
    QFETCH(QByteArray, golden);

    // The last argument becomes the outbound's "server", so the endpoint's domain is seen at most
    // as the TLS name. The port argument ends up behind the colon of external_controller.
    QCOMPARE(json::dump(buildSingboxConfig(endpoint, 20123, secret, QStringLiteral("203.0.113.7"))), golden);
}

// The main function needs no window system. The moc output is included below it because the
// Q_OBJECT class is declared in a source file rather than a header.
QTEST_GUILESS_MAIN(TstSingboxConfig)
#include "tst_singboxconfig.moc"
