/*
 * Runs ServerListNotifier against a fake HTTP backend and checks the states it publishes, the
 * diagnostic lines it writes and the preferences it stores. Creating a notifier already starts a
 * fetch, so a test scripts the backend, the transport and the stored preferences first and builds
 * the notifier last. settledNotifier() waits that first fetch out and from then on records
 * replacements in `states`, while captured diagnostics collect in `lines`. A test that cares about
 * one later action clears these lists just before it and compares them afterwards.
 */
#include "FakeBackend.h"
#include "Samples.h"
#include "TestSupport.h"
#include "app/DeploymentSettings.h"
#include "app/ProcessValues.h"
#include "catalogue/ServerListNotifier.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"
#include "storage/SecureCredentialsStore.h"

#include <QFile>
#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;
using test::await;
namespace samples = quindle::test::samples;

namespace {

const QString serversPath = QStringLiteral("/api/servers");
// Asked by POST with the protocol in a JSON body, so a test can tell a UDP request from a TCP one
// by the body alone.
const QString configPath = QStringLiteral("/api/client/openvpn/servers-with-config");

// Keeps the order of the list, so a single comparison checks both which servers are there and how
// they are sorted. The pointers must not be null.
QStringList domainsOf(const QList<VpnServerPtr>& servers)
{
    QStringList domains;
    for (const auto& server : servers)
        domains << server->domain;
    return domains;
}

// The empty text is handled apart because QString::split() would return one empty string for it,
// and the "empty list" row would then serve one server with an empty domain instead of none.
QStringList split(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(u' ');
}

std::vector<json::Value> locations(const QStringList& domains)
{
    std::vector<json::Value> elements;
    for (const QString& domain : domains)
        elements.push_back(samples::location(domain.toStdString()));
    return elements;
}

// Whether the state's search keys are those of its list, row by row: each row's name finds that row
// and no other.
bool keysFollowList(const ServerListState& state)
{
    // matches() takes a row number, which means nothing against another list, so a missing search
    // or one made for a different list fails before any row is compared.
    if (!state.search || !state.search->indexes(state.serverList))
        return false;
    // Tries each row against each name: three servers give nine checks, and only the three where
    // row == other may match. The search finds parts of a name, so this holds only for lists in
    // which no name contains another.
    for (qsizetype row = 0; row < state.serverList.size(); ++row)
        for (qsizetype other = 0; other < state.serverList.size(); ++other)
            if (state.search->matches(row, state.serverList[other]->name.toLower()) != (row == other))
                return false;
    return true;
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so the members
// below are set up anew every time and one row does not see the requests or states of another.
class ServerListTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::FakeBackend> backend;
    // Points the API origin at `backend` while it lives, so it is made after the backend has
    // started and dropped before the backend goes.
    std::unique_ptr<DeploymentOverride> deploymentOverride;
    std::unique_ptr<DiagnosticCapture> capture;
    QStringList lines;
    // Filled only by the listener that settledNotifier() leaves in place; a notifier built
    // directly in a test adds nothing here.
    QList<ServerListState> states;

    // Sets the answer for the general list, keeping the given order. Call it before creating a
    // notifier, since the first fetch begins with the creation.
    void serve(const QStringList& domains)
    {
        backend->on("GET", serversPath, {.body = samples::serversBody(locations(domains))});
    }

    // A notifier whose first fetch has settled, with `states` recording every later replacement.
    std::unique_ptr<ServerListNotifier> settledNotifier(ServerListNotifier::Timings timings = {})
    {
        auto notifier = std::make_unique<ServerListNotifier>(timings);
        QList<ServerListState> seen;
        // Added before the event loop turns again, so the answer cannot have arrived yet and both
        // replacements of the first fetch are counted. If they do not come within five seconds,
        // the wait only warns and the notifier is returned as it stands.
        const auto id =
            notifier->addListener([&seen](const ServerListState&, const ServerListState& next) { seen << next; });
        // Every fetch that replaces the list does so twice: the list, then the selection.
        if (!QTest::qWaitFor([&] { return seen.size() == 2; }, 5000))
            qWarning("the first fetch did not settle");
        // This listener writes to the local `seen`, so it has to go before the function returns; a
        // later replacement would otherwise reach a list that no longer exists.
        notifier->removeListener(id);
        notifier->addListener([this](const ServerListState&, const ServerListState& next) { states << next; });
        return notifier;
    }

private Q_SLOTS:
    void init()
    {
        // Deleting the file is not enough, because preferences already loaded stay in memory;
        // unload() makes the next access read from disk again, where nothing is left of an earlier
        // test.
        QFile::remove(PreferenceStore::instance().filePath());
        PreferenceStore::instance().unload();
        // A new in-memory store for each test, so the credential written by one is not found by
        // the next.
        setDefaultSecretBackend(std::make_shared<MemorySecretBackend>());
        // A static value that outlives the test object's setup: the OpenVPN and stealth tests
        // change it, and this puts it back.
        WindowsVpnConfig::transport = QStringLiteral("ikev2");
        backend = std::make_unique<test::FakeBackend>();
        QVERIFY(backend->start());
        // Everything but the origin stays as compiled in. The origin is read after start(), when
        // the backend is up.
        DeploymentSettings settings = compiledDeployment();
        settings.apiOrigin = backend->origin();
        deploymentOverride = std::make_unique<DeploymentOverride>(settings);
        lines.clear();
        states.clear();
        // Installed last, so nothing logged during the setup ends up in `lines`.
        capture = std::make_unique<DiagnosticCapture>([this](const QString& line) { lines << line; });
    }
    void cleanup()
    {
        // The reverse of the order in init(): the capture stops first, and the override goes
        // before the backend it points to.
        capture.reset();
        deploymentOverride.reset();
        backend.reset();
    }

    // Listens directly instead of using settledNotifier(), because the two replacements which that
    // helper swallows are what is checked here.
    void creationFetchesListThenSelection()
    {
        serve({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        ServerListNotifier notifier;
        QList<ServerListState> seen;
        notifier.addListener([&seen](const ServerListState&, const ServerListState& next) { seen << next; });
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(domainsOf(seen[0].serverList), split(QStringLiteral("a b c")));
        // The list is published before a server is chosen. The selection that follows is compared
        // by pointer, so it must be the list's own first record and not an equal copy.
        QVERIFY(!seen[0].selectedServer);
        QCOMPARE(seen[1].selectedServer.get(), seen[0].serverList.first().get());
        QCOMPARE(lines, (QStringList{QStringLiteral("QuindleVPN: fetchServers windows transport=ikev2"),
                                     QStringLiteral("QuindleVPN: unified(ikev2) built 3 servers from /api/servers"),
                                     QStringLiteral("QuindleVPN: fetchServers fetched 3 servers")}));
    }

    void savedSelection_data()
    {
        QTest::addColumn<QString>("domains");
        QTest::addColumn<QString>("saved");    // empty: nothing saved
        QTest::addColumn<QString>("selected"); // empty: no selection
        QTest::newRow("nothing saved") << "a b c"
                                       << ""
                                       << "a";
        QTest::newRow("saved and present") << "a b c"
                                           << "c"
                                           << "c";
        // A saved domain that the list does not have counts as nothing saved, and the first server
        // is taken. With an empty list there is no first server either, so the next row expects no
        // selection although "b" is saved.
        QTest::newRow("saved but gone") << "a b c"
                                        << "zz"
                                        << "a";
        QTest::newRow("empty list") << ""
                                    << "b"
                                    << "";
    }
    void savedSelection()
    {
        QFETCH(QString, domains);
        QFETCH(QString, saved);
        QFETCH(QString, selected);
        // Saved before the notifier exists, because its first fetch is what turns the saved domain
        // into a selection.
        if (!saved.isEmpty())
            await(PreferencesManager().saveLastSelectedServer(saved));
        serve(split(domains));
        auto notifier = settledNotifier();
        const VpnServerPtr selection = notifier->state().selectedServer;
        // No selection is turned into an empty text, which equals the empty `selected` column, so
        // the null pointer is not dereferenced.
        QCOMPARE(selection ? selection->domain : QString(), selected);
        if (selection) // the selection is one of the list's own records
            QVERIFY(notifier->state().serverList.contains(selection));
    }

    // An empty answer keeps the cached list unless forced; a list that is late counts as empty.
    void emptyResultAndTheCache_data()
    {
        // `force` alone decides the outcome, 0 servers or the cached 12; `late` changes only the
        // diagnostics.
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("late");
        QTest::addColumn<int>("expected");
        QTest::newRow("not forced") << false << false << 12;
        QTest::newRow("forced") << true << false << 0;
        QTest::newRow("late, not forced") << false << true << 12;
        QTest::newRow("late, forced") << true << true << 0;
    }
    void emptyResultAndTheCache()
    {
        QFETCH(bool, force);
        QFETCH(bool, late);
        QFETCH(int, expected);
        QStringList twelve;
        for (int i = 1; i <= 12; ++i)
            twelve << QStringLiteral("s%1").arg(i);
        serve(twelve);
        await(PreferencesManager().addFavoriteServer(QStringLiteral("s3")));
        // Limits the general list to one second, so the answer delayed by 10 s below runs into the
        // timeout without the test waiting that long.
        auto notifier = settledNotifier({.builder = {.generalListLimit = 1000ms}});
        // The favourite s3 is sorted to the front, giving s3 s1 s2 s4 s5, so index 4 is s5. It is
        // not the first server, so a fallback to the first one could not pass for a kept
        // selection.
        const VpnServerPtr chosen = notifier->state().serverList.at(4);
        await(notifier->selectServer(chosen));
        // Selecting replaces the state too; clearing here leaves only what the next fetch adds.
        states.clear();
        lines.clear();

        backend->on("GET", serversPath, {.body = samples::serversBody({}), .delay = late ? 10s : 0ms});
        await(notifier->fetchServers(force));

        const ServerListState& now = notifier->state();
        QCOMPARE(now.serverList.size(), expected);
        // Favourites are kept apart from the list, so s3 remains one even after a forced fetch has
        // emptied the list.
        QCOMPARE(now.favoriteServers, QSet<QString>{QStringLiteral("s3")});
        if (expected) {
            QCOMPARE(now.selectedServer.get(), chosen.get());
            // Keeping the cache publishes nothing: listeners are not called, and the selection is
            // still the very same record.
            QVERIFY(states.isEmpty());
            QCOMPARE(lines.last(), QStringLiteral("QuindleVPN: fetchServers empty — keeping 12 cached servers"));
        } else {
            QVERIFY(!now.selectedServer);
            // A forced empty answer still takes both steps, first the empty list and then the
            // state without a selection.
            QCOMPARE(states.size(), 2);
        }
        // Written in all four rows, since a late list counts as zero servers. The timeout line is
        // what tells late from empty.
        QCOMPARE(lines.contains(QStringLiteral("QuindleVPN: fetchServers fetched 0 servers")), true);
        const bool threw = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("QuindleVPN: fetchServers fetch threw: TimeoutException: "));
        });
        QCOMPARE(threw, late);
    }

    void favouritesComeFirst()
    {
        const QStringList all = split(QStringLiteral("a b c d"));
        QList<VpnServerPtr> servers;
        for (const QString& domain : all)
            servers << share(VpnServer{.domain = domain});
        // Within each group the list's own order is kept: favourites b d, then a c. "zz" is not in
        // the list and adds nothing.
        const QSet<QString> favorites{QStringLiteral("d"), QStringLiteral("b"), QStringLiteral("zz")};
        QCOMPARE(domainsOf(ServerListNotifier::_sortServers(servers, favorites)), split(QStringLiteral("b d a c")));
        QCOMPARE(domainsOf(ServerListNotifier::_sortServers(servers, {})), all);

        // The fetch applies the stored favourites the same way.
        await(PreferencesManager().addFavoriteServer(QStringLiteral("d")));
        // Stored after d, yet b comes first in the fetched list: the order of adding plays no
        // part.
        await(PreferencesManager().addFavoriteServer(QStringLiteral("b")));
        serve(all);
        auto notifier = settledNotifier();
        QCOMPARE(domainsOf(notifier->state().serverList), split(QStringLiteral("b d a c")));
        // With nothing saved, the first server after sorting is selected, so b is taken although
        // the backend sent a first.
        QCOMPARE(notifier->state().selectedServer->domain, QStringLiteral("b"));
        QVERIFY(keysFollowList(notifier->state()));
    }

    void toggleFavorite()
    {
        serve(split(QStringLiteral("a b c")));
        auto notifier = settledNotifier();
        // Held by pointer, because the toggles move rows: c goes from row 2 to row 0.
        const VpnServerPtr a = notifier->state().serverList.at(0);
        const VpnServerPtr c = notifier->state().serverList.at(2);

        await(notifier->toggleFavorite(c));
        QCOMPARE(domainsOf(notifier->state().serverList), split(QStringLiteral("c a b")));
        QVERIFY(notifier->state().isFavorite(*c));
        QVERIFY(keysFollowList(notifier->state()));
        // a was selected for being first and stays selected once c has taken that row; reordering
        // does not choose again.
        QCOMPARE(notifier->state().selectedServer.get(), a.get());
        QCOMPARE(await(PreferencesManager().getFavoriteServers()), QStringList{QStringLiteral("c")});

        // A record that is not in the list changes only the set and the stored favourites.
        const VpnServerPtr outsider = share(VpnServer{.domain = QStringLiteral("x")});
        await(notifier->toggleFavorite(outsider));
        QCOMPARE(domainsOf(notifier->state().serverList), split(QStringLiteral("c a b")));
        QCOMPARE(notifier->state().favoriteServers, (QSet<QString>{QStringLiteral("c"), QStringLiteral("x")}));

        // No longer a favourite, it keeps its place until the next fetch orders the list afresh.
        await(notifier->toggleFavorite(c));
        QCOMPARE(domainsOf(notifier->state().serverList), split(QStringLiteral("c a b")));
        QVERIFY(!notifier->state().isFavorite(*c));
        QVERIFY(keysFollowList(notifier->state()));
        QCOMPARE(await(PreferencesManager().getFavoriteServers()), QStringList{QStringLiteral("x")});
    }

    void selectServerReplacesAtOnceAndSaves()
    {
        serve(split(QStringLiteral("a b")));
        auto notifier = settledNotifier();
        const VpnServerPtr b = notifier->state().serverList.at(1);
        // Not awaited yet, so the next comparison shows that the state is replaced within the call
        // itself, before the caller waits for the save.
        auto selecting = notifier->selectServer(b);
        QCOMPARE(notifier->state().selectedServer.get(), b.get());
        await(std::move(selecting));
        QCOMPARE(await(PreferencesManager().loadLastSelectedServer()), std::optional(QStringLiteral("b")));
    }

    // Only the configuration list of the chosen OpenVPN protocol is asked for.
    void openVpnListFollowsTheSavedProtocol_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("savedProtocol");
        QTest::addColumn<QStringList>("requested");
        QTest::addColumn<QString>("built");
        // Compared with the sent bodies as text, so spacing and upper case count as well.
        const QString udp = QStringLiteral(R"({"protocol":"UDP"})");
        const QString tcp = QStringLiteral(R"({"protocol":"TCP"})");
        QTest::newRow("openvpn, TCP") << "openvpn"
                                      << "TCP" << QStringList{tcp} << "tcp-only both";
        QTest::newRow("openvpn, nothing saved") << "openvpn"
                                                << "" << QStringList{udp} << "udp-only both";
        // Outside OpenVPN the saved TCP has no effect: no configuration list is requested and all
        // three servers stay.
        QTest::newRow("ikev2") << "ikev2"
                               << "TCP" << QStringList() << "udp-only tcp-only both";
    }
    void openVpnListFollowsTheSavedProtocol()
    {
        QFETCH(QString, transport);
        QFETCH(QString, savedProtocol);
        QFETCH(QStringList, requested);
        QFETCH(QString, built);
        WindowsVpnConfig::transport = transport;
        if (!savedProtocol.isEmpty())
            await(PreferencesManager().saveOpenVPNProtocol(savedProtocol));
        serve(split(QStringLiteral("udp-only tcp-only both")));
        // The answer depends on the request body. A TCP request yields configurations for tcp-only
        // and both, so udp-only, which the general list also offers, is missing from the built
        // list because it has no configuration.
        backend->onRequest("POST", configPath, [](const test::RecordedRequest& request) {
            const bool tcp = request.body.contains("TCP");
            return test::ScriptedResponse{
                .body = samples::configBody({samples::configEntry(tcp ? "tcp-only" : "udp-only", "client"),
                                             samples::configEntry("both", "client")})};
        });
        auto notifier = settledNotifier();
        // The whole sequence is compared, so an additional request for the other protocol would
        // fail the test too.
        QStringList sent;
        for (const auto& request : backend->requestsTo(configPath))
            sent << QString::fromUtf8(request.body);
        QCOMPARE(sent, requested);
        QCOMPARE(domainsOf(notifier->state().serverList), split(built));
    }

    void stealthListUsesTheStoredCredential()
    {
        WindowsVpnConfig::transport = QStringLiteral("vless");
        serve(split(QStringLiteral("a b")));
        auto without = settledNotifier();
        QCOMPARE(without->state().serverList.size(), 0);

        await(SecureCredentialsStore().writeVlessUuid(QStringLiteral("uuid-7")));
        // The same notifier picks up the new credential, so it is looked up again at each fetch
        // and not just at creation.
        await(without->fetchServers(true));
        QCOMPARE(without->state().serverList.size(), 2);
        QCOMPARE(without->state().serverList.first()->stealth->credential, QStringLiteral("uuid-7"));
    }

    void goneBeforeTheAnswerArrives()
    {
        backend->on("GET", serversPath,
                    {.body = samples::serversBody(locations({QStringLiteral("a")})), .delay = 300ms});
        auto notifier = std::make_unique<ServerListNotifier>();
        // Waits until the request has reached the backend. Destroying the notifier earlier might
        // leave no request at all, and the 300 ms delay keeps the answer away until it is gone.
        QTRY_COMPARE(backend->requestsTo(serversPath).size(), 1);
        notifier.reset();
        // The list build runs to its end without the notifier. Only after this line has appeared
        // does the absence of the "fetched" line below mean anything.
        QTRY_VERIFY(lines.contains(QStringLiteral("QuindleVPN: unified(ikev2) built 1 servers from /api/servers")));
        // The late fetch would be told within a turn or two of its answer; a gone list tells nothing.
        QTest::qWait(50);
        QVERIFY(!lines.contains(QStringLiteral("QuindleVPN: fetchServers fetched 1 servers")));
    }

    void damagedPreferencesReachTheCaller()
    {
        serve(split(QStringLiteral("a")));
        auto notifier = settledNotifier();
        QFile file(PreferenceStore::instance().filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{broken");
        file.close();
        // Makes the next fetch read the broken file instead of the preferences loaded while the
        // notifier settled.
        PreferenceStore::instance().unload();
        QVERIFY(test::holds<Failure>(test::failureOf(notifier->fetchServers(true))));

        // The fetch that creation starts has no caller: it says so instead.
        lines.clear();
        // The file is still broken, so this notifier's own first fetch fails too, and the
        // diagnostic is the only trace it leaves.
        ServerListNotifier another;
        QTRY_VERIFY(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("QuindleVPN: fetchServers failed: "));
        }));
    }
};

// Creates an application object without a GUI, which supplies the event loop that the waits and
// the network need.
QTEST_GUILESS_MAIN(ServerListTest)
#include "tst_serverlist.moc"
