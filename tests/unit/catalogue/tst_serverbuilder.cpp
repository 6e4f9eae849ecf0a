/*
 * Checks how WindowsServerBuilder combines the general server list, the OpenVPN configurations and
 * two credentials into server records. Many tests fill the builder's public fields by hand and
 * call build(), serversFor() or supportedTransports() without any network. The last ones run
 * load() against a scripted backend and look at which requests are sent and what is stored.
 * Variants of a server element are made by applying a JSON merge patch to one complete sample
 * location, so each row shows only what differs from it. A value that is absent or not offered
 * usually gives no record, whereas a field of the wrong type can make build() throw.
 */
#include "FakeBackend.h"
#include "Samples.h"
#include "TestSupport.h"
#include "catalogue/WindowsServerBuilder.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"

#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;
using test::await;
namespace samples = quindle::test::samples;

namespace {

// Has to equal the domain of the sample location, because configurations are looked up by it.
const QString domainA = QStringLiteral("a.example");

// A builder holding one location `a.example` offering everything, both credentials and a UDP
// configuration for it.
WindowsServerBuilder loadedBuilder(json::Value element = samples::location("a.example"))
{
    // The address is only a placeholder: tests using this helper never call load(), so the service
    // is not asked for anything.
    WindowsServerBuilder builder(ApiService(QStringLiteral("http://127.0.0.1:9")));
    builder.servers.push_back(std::move(element));
    builder.vlessUuid = QStringLiteral("uuid-1");
    builder.hysteria2Password = QStringLiteral("hy-secret");
    // tcpConfigs is left empty on purpose, and the row "tcp without config" depends on it.
    builder.udpConfigs.insert(domainA, QByteArrayLiteral("client udp"));
    return builder;
}

json::Value patched(const QByteArray& patch)
{
    json::Value element = samples::location("a.example");
    // A merge patch changes only the keys it names, and null removes a key: {"domain": null}
    // deletes the domain, while {"protocols": {"ikev2": false}} leaves the other protocols alone.
    // A list or text replaces the old value entirely. An empty patch is skipped because empty text
    // is not JSON.
    if (!patch.isEmpty())
        element.merge_patch(json::parse(patch));
    return element;
}

std::optional<QString> given(const QString& text)
{
    return text == QStringLiteral("<none>") ? std::nullopt : std::optional(text);
}

} // namespace

class ServerBuilderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Which tokens give a record, by element, credentials and configurations.
    void buildGivesARecordOnlyWhenUsable_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("patch"); // JSON merge patch on the sample location
        QTest::addColumn<QString>("vlessUuid");
        QTest::addColumn<QString>("hysteria2Password");
        QTest::addColumn<bool>("built");
        const QByteArray none;
        // "u" and "p" are arbitrary non-empty credentials, so a row that expects no record fails
        // for the reason in its name.
        QTest::newRow("ikev2") << "ikev2" << none << "u"
                               << "p" << true;
        QTest::newRow("ikev2 not offered") << "ikev2" << QByteArray(R"({"protocols": {"ikev2": false}})") << "u"
                                           << "p" << false;
        // Only the JSON value true counts as offered. The same holds for `online` below, where the
        // text "true" or a missing key is as good as false.
        QTest::newRow("ikev2 offered as text") << "ikev2" << QByteArray(R"({"protocols": {"ikev2": "true"}})") << "u"
                                               << "p" << false;
        // A token the builder does not know is judged by the element's ikev2 offer, so this gives
        // a record and not an error.
        QTest::newRow("unknown token counts as ikev2") << "wireguard" << none << "u"
                                                       << "p" << true;
        QTest::newRow("offline") << "ikev2" << QByteArray(R"({"online": false})") << "u"
                                 << "p" << false;
        QTest::newRow("online as text") << "ikev2" << QByteArray(R"({"online": "true"})") << "u"
                                        << "p" << false;
        QTest::newRow("online missing") << "ikev2" << QByteArray(R"({"online": null})") << "u"
                                        << "p" << false;
        QTest::newRow("empty domain") << "ikev2" << QByteArray(R"({"domain": ""})") << "u"
                                      << "p" << false;
        QTest::newRow("no domain") << "ikev2" << QByteArray(R"({"domain": null})") << "u"
                                   << "p" << false;
        // The patch removes the whole `protocols` object, which means nothing is offered. It is
        // not treated as malformed, unlike a list in its place.
        QTest::newRow("protocols null") << "ikev2" << QByteArray(R"({"protocols": null})") << "u"
                                        << "p" << false;
        QTest::newRow("udp with config") << "openvpn_udp" << none << "u"
                                         << "p" << true;
        // The plain token is an alias for UDP: the builder holds a UDP configuration only, so a
        // record can come from nowhere else.
        QTest::newRow("openvpn reads udp") << "openvpn" << none << "u"
                                           << "p" << true;
        // The sample offers TCP, but without a configuration for the domain the record would be of
        // no use.
        QTest::newRow("tcp without config") << "openvpn_tcp" << none << "u"
                                            << "p" << false;
        // The reverse of the previous row: a stored configuration does not make up for a protocol
        // that is not offered.
        QTest::newRow("udp config but not offered")
            << "openvpn_udp" << QByteArray(R"({"protocols": {"openvpn_udp": false}})") << "u"
            << "p" << false;
        // Each stealth protocol depends on its own credential only, so VLESS is built here without
        // a password, and Hysteria2 further down without a UUID.
        QTest::newRow("vless") << "vless" << none << "u"
                               << "<none>" << true;
        QTest::newRow("vless without uuid") << "vless" << none << "<none>"
                                            << "p" << false;
        QTest::newRow("vless with empty uuid") << "vless" << none << ""
                                               << "p" << false;
        // A public key is required for VLESS. Empty and missing are treated alike and give no
        // record, while a number in its place makes the build throw in
        // malformedElementsFailTheBuild().
        QTest::newRow("vless empty public key") << "vless" << QByteArray(R"({"vless": {"public_key": ""}})") << "u"
                                                << "p" << false;
        QTest::newRow("vless null public key") << "vless" << QByteArray(R"({"vless": {"public_key": null}})") << "u"
                                               << "p" << false;
        QTest::newRow("vless object missing") << "vless" << QByteArray(R"({"vless": null})") << "u"
                                              << "p" << false;
        // Text in place of the whole object counts as if the object were missing. Only wrong types
        // inside the object are failures.
        QTest::newRow("vless not an object") << "vless" << QByteArray(R"({"vless": "x"})") << "u"
                                             << "p" << false;
        QTest::newRow("vless not offered") << "vless" << QByteArray(R"({"protocols": {"vless": null}})") << "u"
                                           << "p" << false;
        QTest::newRow("hysteria2") << "hysteria2" << none << "<none>"
                                   << "p" << true;
        QTest::newRow("hysteria2 without password") << "hysteria2" << none << "u"
                                                    << "<none>" << false;
        QTest::newRow("hysteria2 empty password") << "hysteria2" << none << "u"
                                                  << "" << false;
        QTest::newRow("hysteria object missing") << "hysteria2" << QByteArray(R"({"hysteria": null})") << "u"
                                                 << "p" << false;
    }
    void buildGivesARecordOnlyWhenUsable()
    {
        QFETCH(QString, token);
        QFETCH(QByteArray, patch);
        QFETCH(QString, vlessUuid);
        QFETCH(QString, hysteria2Password);
        QFETCH(bool, built);
        WindowsServerBuilder builder = loadedBuilder();
        // Replaces the credentials set by loadedBuilder(), so that a row can take one away.
        builder.vlessUuid = given(vlessUuid);
        builder.hysteria2Password = given(hysteria2Password);
        // build() receives the element as an argument, so the patched one need not be in
        // builder.servers. The builder contributes the credentials and configurations.
        const json::Value element = patched(patch);
        const std::optional<VpnServer> record = builder.build(element, token);
        QCOMPARE(bool(record), built);
        // The comparison above has already settled whether a record was due, so rows that expect
        // none are finished here and the checks below may dereference it.
        if (!record)
            return;
        QCOMPARE(record->domain, domainA);
        // Only OpenVPN records carry a configuration, only stealth records an endpoint.
        QCOMPARE(bool(record->openvpnClientConfig), token.startsWith(QStringLiteral("openvpn")));
        QCOMPARE(bool(record->stealth), token == QStringLiteral("vless") || token == QStringLiteral("hysteria2"));
    }

    void vlessRecordCarriesTheEndpoint()
    {
        const WindowsServerBuilder builder = loadedBuilder();
        const auto record = builder.build(samples::location("a.example"), QStringLiteral("vless"));
        QVERIFY(record && record->stealth);
        const StealthEndpoint& endpoint = *record->stealth;
        QCOMPARE(endpoint.protocol, StealthProtocol::vless);
        QCOMPARE(endpoint.domain, domainA);
        QCOMPARE(endpoint.port, 8443);
        // The credential comes from the builder, whereas the other endpoint values come from the
        // element's `vless` object.
        QCOMPARE(endpoint.credential, QStringLiteral("uuid-1"));
        QCOMPARE(endpoint.serverName, std::optional(QStringLiteral("www.example.com")));
        QCOMPARE(endpoint.flow, std::optional(QStringLiteral("xtls-rprx-vision")));
        QCOMPARE(endpoint.publicKey, std::optional(QStringLiteral("pk")));
        QCOMPARE(endpoint.shortId, std::optional(QStringLiteral("ab12")));
        QCOMPARE(endpoint.fingerprint, std::optional(QStringLiteral("chrome")));
        // Port and server name appear twice, in the endpoint and on the record itself, and both
        // copies have to agree.
        QCOMPARE(record->port, std::optional(8443));
        QCOMPARE(record->sni, std::optional(QStringLiteral("www.example.com")));
        QVERIFY(record->p2p);
        // Optionals are compared with plain ==, without Qt's tolerance for doubles. That works
        // because the same decimal text gives the same double on both sides.
        QCOMPARE(record->latitude, std::optional(52.37));
        QCOMPARE(record->longitude, std::optional(4.89));
    }

    void hysteriaServerName_data()
    {
        QTest::addColumn<QByteArray>("patch");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sni given") << QByteArray() << "h.example.com";
        // A missing name falls back to the server's domain. The next row shows that an empty one
        // does not: it is a given value and is passed on as it is.
        QTest::newRow("sni missing") << QByteArray(R"({"hysteria": {"sni": null}})") << "a.example";
        QTest::newRow("sni empty stays empty") << QByteArray(R"({"hysteria": {"sni": ""}})") << "";
    }
    void hysteriaServerName()
    {
        QFETCH(QByteArray, patch);
        QFETCH(QString, expected);
        const auto record = loadedBuilder().build(patched(patch), QStringLiteral("hysteria2"));
        QVERIFY(record && record->stealth);
        const StealthEndpoint& endpoint = *record->stealth;
        QCOMPARE(endpoint.protocol, StealthProtocol::hysteria2);
        QCOMPARE(endpoint.serverName, std::optional(expected));
        QCOMPARE(endpoint.credential, QStringLiteral("hy-secret"));
        QCOMPARE(endpoint.port, 9443);
        // These four fields are filled for VLESS only and must stay unset here.
        QVERIFY(!endpoint.flow && !endpoint.publicKey && !endpoint.shortId && !endpoint.fingerprint);
    }

    // The port of a stealth object: a number's integer part, digits in a text, else 443.
    void stealthPort_data()
    {
        // Holds raw JSON that is pasted into the patch, so the quotes in "\"8443\"" make it a text
        // while 8443 without them is a number.
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << QByteArray("8443") << 8443;
        QTest::newRow("text") << QByteArray(R"("8443")") << 8443;
        // Rounding would give 444. Since 443 is also the fallback, this row cannot show by itself
        // that the number was read, which is why 8443.5 follows.
        QTest::newRow("real") << QByteArray("443.9") << 443;
        QTest::newRow("real above") << QByteArray("8443.5") << 8443;
        // Null in a merge patch removes the key, so this is the case of an object without a port.
        QTest::newRow("missing") << QByteArray("null") << 443;
        QTest::newRow("letters") << QByteArray(R"("https")") << 443;
        // A boolean is not turned into the number 1; it gets the fallback like any other unusable
        // value.
        QTest::newRow("boolean") << QByteArray("true") << 443;
        // 1e12 does not fit a 32-bit int, whose largest value is 2,147,483,647. The value has to
        // become 443 and not a wrapped or clipped number.
        QTest::newRow("huge") << QByteArray("1e12") << 443;
    }
    void stealthPort()
    {
        QFETCH(QByteArray, port);
        QFETCH(int, expected);
        // For 8443 this yields {"vless": {"port": 8443}, "hysteria": {"port": 8443}}, so one patch
        // serves both tokens below. The element's key is `hysteria`, although the token is
        // "hysteria2".
        const QByteArray patch = "{\"vless\": {\"port\": " + port + "}, \"hysteria\": {\"port\": " + port + "}}";
        const WindowsServerBuilder builder = loadedBuilder();
        for (const QString& token : {QStringLiteral("vless"), QStringLiteral("hysteria2")}) {
            const auto record = builder.build(patched(patch), token);
            QVERIFY(record && record->stealth);
            QCOMPARE(record->stealth->port, expected);
            QCOMPARE(record->port, std::optional(expected));
        }
    }

    void malformedElementsFailTheBuild_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("patch");
        // The rows here have a value of the wrong type, and that raises a failure. A value that is
        // merely absent is dealt with quietly, as the null rows of
        // buildGivesARecordOnlyWhenUsable() show.
        QTest::newRow("name a number") << "ikev2" << QByteArray(R"({"name": 7})");
        QTest::newRow("domain a number") << "ikev2" << QByteArray(R"({"domain": 7})");
        // The same list makes supportedTransports() return nothing without an error, so the two
        // methods treat it differently.
        QTest::newRow("protocols a list") << "ikev2" << QByteArray(R"({"protocols": ["ikev2"]})");
        QTest::newRow("public key a number") << "vless" << QByteArray(R"({"vless": {"public_key": 1}})");
        QTest::newRow("server name a list") << "vless" << QByteArray(R"({"vless": {"server_name": []}})");
        QTest::newRow("hysteria sni a number") << "hysteria2" << QByteArray(R"({"hysteria": {"sni": 5}})");
        QTest::newRow("city a number") << "openvpn_udp" << QByteArray(R"({"city": 5})");
    }
    void malformedElementsFailTheBuild()
    {
        QFETCH(QString, token);
        QFETCH(QByteArray, patch);
        // build() itself lets the failure out. Skipping such elements is left to serversFor(),
        // which the next test covers.
        QVERIFY_THROWS_EXCEPTION(FormatFailure, loadedBuilder().build(patched(patch), token));
    }

    void serversForKeepsOrderAndSkipsWhatFails()
    {
        // The list becomes c, b, a, an empty JSON list, d. The order is not alphabetical, so
        // sorted output would be noticed wherever b or a were built too.
        WindowsServerBuilder builder = loadedBuilder(samples::location("c.example"));
        json::Value malformed = samples::location("b.example");
        // A list where the name should be text, so building this element fails even though it is
        // online and offers everything.
        malformed["name"] = json::Value::array();
        builder.servers.push_back(std::move(malformed));
        // Well formed but offering UDP only, so it is left out for "ikev2" and is the one server
        // found for "openvpn_udp" at the end.
        builder.servers.push_back(samples::location("a.example", {"openvpn_udp"}));
        builder.servers.push_back(json::parse("[]"));
        builder.servers.push_back(samples::location("d.example"));

        QStringList domains;
        for (const VpnServerPtr& server : builder.serversFor(QStringLiteral("ikev2")))
            domains << server->domain;
        // Neither the failing b nor the bare list stops the walk, since d comes after both and is
        // still returned.
        QCOMPARE(domains, (QStringList{QStringLiteral("c.example"), QStringLiteral("d.example")}));
        // c and d offer UDP as well, but loadedBuilder() stored a configuration for a.example
        // alone.
        QCOMPARE(builder.serversFor(QStringLiteral("openvpn_udp")).size(), 1);
    }

    // Each OpenVPN record carries its own domain's configuration, whatever order the configuration
    // list came in relative to the general list (a, b, c, d). `configs` is that list as it arrived,
    // "domain=text" each.
    void openVpnRecordsGetTheirOwnConfiguration_data()
    {
        QTest::addColumn<QString>("configs");
        QTest::addColumn<QString>("expected");
        const QString all = QStringLiteral("a=1 b=2 c=3 d=4");
        QTest::newRow("same order") << all << all;
        // The result keeps the order of the general list, whatever the order of the
        // configurations, so each of these rows expects a, b, c, d. Pairing the two lists by
        // position would give a the text 4.
        QTest::newRow("reversed") << QStringLiteral("d=4 c=3 b=2 a=1") << all;
        QTest::newRow("shuffled") << QStringLiteral("c=3 a=1 d=4 b=2") << all;
        // b loses its record because it has no configuration, and c and d do not move up to take a
        // wrong one.
        QTest::newRow("one missing") << QStringLiteral("a=1 c=3 d=4") << QStringLiteral("a=1 c=3 d=4");
        // Configurations for domains outside the general list never become records, because the
        // walk goes over the servers and not over the configurations.
        QTest::newRow("unknown ones between") << QStringLiteral("x=0 a=1 y=0 b=2 c=3 z=0 d=4") << all;
        // A domain that occurs twice ends up with its last text: "old" is overwritten by "1".
        QTest::newRow("a later one replaces") << QStringLiteral("a=old b=2 c=3 d=4 a=1") << all;
        QTest::newRow("only the last") << QStringLiteral("d=4") << QStringLiteral("d=4");
        QTest::newRow("none") << QString() << QString();
    }
    void openVpnRecordsGetTheirOwnConfiguration()
    {
        QFETCH(QString, configs);
        QFETCH(QString, expected);
        WindowsServerBuilder builder;
        for (const char* domain : {"a", "b", "c", "d"})
            builder.servers.push_back(samples::location(domain));
        // Counts each domain once, so that the size check at the end also fits the row in which
        // `a` comes twice.
        QSet<QString> distinct;
        // Without SkipEmptyParts an empty column would still give one empty piece and so an entry
        // with an empty domain.
        for (const QString& config : configs.split(u' ', Qt::SkipEmptyParts)) {
            // For "a=1", section 0 gives the domain "a" and everything from section 1 on gives the
            // text "1". Inserting a domain again replaces its earlier text.
            builder.udpConfigs.insert(config.section(u'=', 0, 0), config.section(u'=', 1).toUtf8());
            distinct.insert(config.section(u'=', 0, 0));
        }

        QStringList built;
        for (const VpnServerPtr& server : builder.serversFor(QStringLiteral("openvpn_udp")))
            built << server->domain + u'=' + QString::fromUtf8(server->openvpnClientConfig->bytes());
        QCOMPARE(built.join(u' '), expected);
        // Read again after the records were made: building them must leave the builder's own
        // configurations as they were.
        for (const QString& config : built)
            QCOMPARE(builder.udpConfigs.value(config.section(u'=', 0, 0)).bytes(), config.section(u'=', 1).toUtf8());
        // Unknown domains stay stored even though they yield no record: the row with x, y and z
        // keeps seven entries for four servers.
        QCOMPARE(builder.udpConfigs.size(), distinct.size());
    }

    void supportedTransports_data()
    {
        QTest::addColumn<QByteArray>("patch");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("expected");
        // The joined text fixes the order as well as the content. "openvpn_tcp" is listed although
        // the builder has no TCP configuration, so the answer reflects what the element offers,
        // not what build() could deliver.
        QTest::newRow("everything") << QByteArray() << "a.example"
                                    << "ikev2 hysteria2 openvpn_udp openvpn_tcp vless";
        QTest::newRow("offline") << QByteArray(R"({"online": false})") << "a.example"
                                 << "";
        QTest::newRow("unknown domain") << QByteArray() << "z.example"
                                        << "";
        // ikev2 is false, and neither the text "yes" nor the number 1 counts as true, which leaves
        // two of the five.
        QTest::newRow("some") << QByteArray(R"({"protocols": {"ikev2": false, "openvpn_tcp": "yes", "vless": 1}})")
                              << "a.example"
                              << "hysteria2 openvpn_udp";
        QTest::newRow("protocols null") << QByteArray(R"({"protocols": null})") << "a.example"
                                        << "";
        // No failure is expected here, although build() throws for the same element.
        QTest::newRow("protocols a list") << QByteArray(R"({"protocols": ["ikev2"]})") << "a.example"
                                          << "";
    }
    void supportedTransports()
    {
        QFETCH(QByteArray, patch);
        QFETCH(QString, domain);
        QFETCH(QString, expected);
        WindowsServerBuilder builder = loadedBuilder(patched(patch));
        // A later element with the same domain is never consulted.
        builder.servers.push_back(samples::location("a.example", {"ikev2"}));
        // The "offline" row shows the difference: the element appended above is online and offers
        // ikev2, yet the expected text is empty, because the first match decides even when it
        // offers nothing.
        QCOMPARE(builder.supportedTransports(domain).join(u' '), expected);
    }

    // Only the configuration lists the transports need are fetched.
    void loadFetchesTheListsTheTransportsNeed_data()
    {
        QTest::addColumn<QStringList>("transports");
        // Tells a missing set from an empty one. Without a set both configuration lists are
        // fetched; with an empty set none is.
        QTest::addColumn<bool>("absent");
        QTest::addColumn<QStringList>("expected");
        // The expected values are the request bodies as sent, since both lists are fetched from
        // the same path and differ only in the body.
        const QString udp = QStringLiteral(R"({"protocol":"UDP"})");
        const QString tcp = QStringLiteral(R"({"protocol":"TCP"})");
        QTest::newRow("absent") << QStringList() << true << QStringList{udp, tcp};
        QTest::newRow("tcp") << QStringList{QStringLiteral("openvpn_tcp")} << false << QStringList{tcp};
        QTest::newRow("udp") << QStringList{QStringLiteral("openvpn_udp")} << false << QStringList{udp};
        // The plain token needs the UDP list, in line with build(), which reads the UDP
        // configuration for it.
        QTest::newRow("openvpn") << QStringList{QStringLiteral("openvpn")} << false << QStringList{udp};
        QTest::newRow("ikev2") << QStringList{QStringLiteral("ikev2")} << false << QStringList();
        QTest::newRow("empty set") << QStringList() << false << QStringList();
    }
    void loadFetchesTheListsTheTransportsNeed()
    {
        QFETCH(QStringList, transports);
        QFETCH(bool, absent);
        QFETCH(QStringList, expected);
        test::FakeBackend backend;
        QVERIFY(backend.start());
        backend.on("GET", QStringLiteral("/api/servers"),
                   {.body = samples::serversBody({samples::location("a.example")})});
        backend.on("POST", QStringLiteral("/api/client/openvpn/servers-with-config"),
                   {.body = samples::configBody({samples::configEntry("a.example", "client")})});

        WindowsServerBuilder builder{ApiService(backend.origin())};
        // Duplicates among the transports would collapse in the set. std::nullopt means that no
        // set was given, which is not the same as an empty one.
        const auto set = absent ? std::nullopt : std::optional(QSet<QString>(transports.begin(), transports.end()));
        // The first two arguments are both texts: the Hysteria2 password comes first and the VLESS
        // UUID second. The last checks of this test would catch a swap.
        await(builder.load(QStringLiteral("hy"), QStringLiteral("uu"), set));

        QStringList sent;
        for (const auto& request : backend.requestsTo(QStringLiteral("/api/client/openvpn/servers-with-config")))
            sent << QString::fromUtf8(request.body);
        // The order counts too: when both lists are wanted, the UDP request is expected to arrive
        // before the TCP one.
        QCOMPARE(sent, expected);
        // Holds for every row, so the general list is loaded even when no configuration list is
        // needed.
        QCOMPARE(builder.servers.size(), std::size_t(1));
        QCOMPARE(builder.hysteria2Password, std::optional(QStringLiteral("hy")));
        QCOMPARE(builder.vlessUuid, std::optional(QStringLiteral("uu")));
    }

    void configurationsByDomain()
    {
        test::FakeBackend backend;
        QVERIFY(backend.start());
        // The general list is empty, so the checks below also show that configurations are stored
        // without regard to whether their server is known.
        backend.on("GET", QStringLiteral("/api/servers"), {.body = samples::serversBody({})});
        json::Value withoutConfig = samples::configEntry("c.example", "");
        // A null configuration, as opposed to the empty text of b.example. Neither may be stored.
        withoutConfig["openvpn_client_config"] = nullptr;
        backend.on(
            "POST", QStringLiteral("/api/client/openvpn/servers-with-config"),
            {.body = samples::configBody(
                 {samples::configEntry("a.example", "first"), samples::configEntry("b.example", ""), withoutConfig,
                  samples::configEntry("d.example", "third"), samples::configEntry("a.example", "second")})});

        WindowsServerBuilder builder{ApiService(backend.origin())};
        await(builder.load(std::nullopt, std::nullopt, QSet<QString>{QStringLiteral("openvpn_tcp")}));
        // Five entries arrive and two remain: b is empty, c is null, and a comes twice.
        QCOMPARE(builder.tcpConfigs.size(), 2);
        // The later of the two entries for a.example wins.
        QCOMPARE(builder.tcpConfigs.value(domainA).bytes(), QByteArrayLiteral("second"));
        QCOMPARE(builder.tcpConfigs.value(QStringLiteral("d.example")).bytes(), QByteArrayLiteral("third"));
        // Out of memory until a connection reads one.
        QVERIFY(builder.tcpConfigs.value(domainA).isSpooled());
        // Only the TCP transport was asked for, so nothing may land in the other map.
        QVERIFY(builder.udpConfigs.isEmpty());
    }

    // The list limits are the builder's own, shorter here than the client's request limit.
    void loadFailsWhenAListIsLate_data()
    {
        // Each row delays one of the two paths and lets the other answer at once, so both limits
        // are exercised separately.
        QTest::addColumn<QString>("latePath");
        QTest::newRow("general list") << "/api/servers";
        QTest::newRow("configuration list") << "/api/client/openvpn/servers-with-config";
    }
    void loadFailsWhenAListIsLate()
    {
        QFETCH(QString, latePath);
        // Takes the diagnostics of the expected failure and drops them.
        DiagnosticCapture quiet([](const QString&) {});
        test::FakeBackend backend;
        QVERIFY(backend.start());
        const auto delayFor = [&](const QString& path) { return path == latePath ? 2000ms : 0ms; };
        backend.on("GET", QStringLiteral("/api/servers"),
                   {.body = samples::serversBody({}), .delay = delayFor(QStringLiteral("/api/servers"))});
        const QString configPath = QStringLiteral("/api/client/openvpn/servers-with-config");
        backend.on("POST", configPath, {.body = samples::configBody({}), .delay = delayFor(configPath)});

        // The late answer comes after 2000 ms, between the builder's limits of 100 ms and the
        // client's of 5000 ms, so a timeout before the answer must come from the builder. The
        // unique_ptr allows the builder to be destroyed while the test is still running.
        auto builder = std::make_unique<WindowsServerBuilder>(ApiService(backend.origin(), {.requestLimit = 5000ms}),
                                                              WindowsServerBuilder::Timings{100ms, 100ms});
        // failureOf() hands the failure back as a value, so its type can be checked without a try
        // block.
        const auto failure = test::failureOf(builder->load(std::nullopt, std::nullopt));
        QVERIFY(test::holds<TimeoutFailure>(failure));
        // The request runs on after the builder is gone; it must not touch it.
        builder.reset();
        // Keeps the event loop running for a moment after the builder's destruction, so that work
        // still queued gets its turn while the builder is already gone.
        QTest::qWait(50);
    }
};

QTEST_GUILESS_MAIN(ServerBuilderTest)
#include "tst_serverbuilder.moc"
