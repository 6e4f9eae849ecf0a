#include "AccountFixture.h"
#include "BrowserPlayer.h"
#include "RawSocketClient.h"
#include "TestSupport.h"
#include "account/LoopbackServer.h"
#include "account/LoopbackTransport.h"
#include "core/Http.h"

#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace quindle;
using namespace std::chrono_literals;
using test::failureMessage;
using test::text;

namespace {

// Shortened limits, so that dropping an idle client takes a fraction of a second. Fields not set
// here keep their defaults, callbackWait among them; cases that depend on that limit set it
// themselves.
LoopbackTimings quickTimings()
{
    LoopbackTimings timings;
    // Must stay well above the 50 ms trickle in slowClientFloodLeavesTheRedirectReachable(), or
    // those clients would be dropped as idle.
    timings.clientIdleLimit = 200ms;
    timings.closeGrace = 50ms;
    return timings;
}

// Blocks until the answer is in. An error status such as 404 comes back as an ordinary response,
// so callers have to check the status themselves.
HttpResponse visit(const QUrl& url)
{
    HttpRequest request;
    request.url = url;
    request.deadline = 5s;
    return test::await(sendHttp(std::move(request)));
}

QUrl callbackUrl(const LoopbackServer& server, const QString& query, const QString& path = QStringLiteral("/callback"))
{
    QUrl url(QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(path));
    // A null query leaves the question mark off altogether, whereas an empty but non-null one
    // would still set a query on the URL.
    if (!query.isNull())
        url.setQuery(query);
    return url;
}

} // namespace

// Qt Test runs each private slot as one case. A slot whose name ends in _data fills a table, and
// the slot of the same name without that ending runs once per row.
class LoopbackTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rules the rows pin down: an error parameter wins over everything else, and otherwise
    // both code and state must be present, though they may be empty. The code and state columns
    // are read only for rows that succeed, the failure column only for rows that fail.
    void callbackDecidesTheOutcome_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("failure");
        QTest::newRow("code and state") << text("code=a&state=b") << true << text("a") << text("b") << QString();
        QTest::newRow("empty values count as present")
            << text("code=&state=") << true << text("") << text("") << QString();
        QTest::newRow("percent-encoded values")
            << text("code=a%2Fb%3D&state=x%20y") << true << text("a/b=") << text("x y") << QString();
        // Shows that a plus must become a space before percent-decoding. In the other order
        // "a%2Bb" would first turn into "a+b" and then wrongly into "a b".
        QTest::newRow("a plus is a space, an encoded plus a plus")
            << text("code=a%2Bb&state=x+y") << true << text("a+b") << text("x y") << QString();
        QTest::newRow("error beside code and state") << text("code=a&state=b&error=access_denied") << false << text("")
                                                     << text("") << text("Authorization failed: access_denied");
        QTest::newRow("missing code") << text("state=b") << false << text("") << text("")
                                      << text("Authorization response is missing code or state");
        QTest::newRow("missing state") << text("code=a") << false << text("") << text("")
                                       << text("Authorization response is missing code or state");
        // The null string makes callbackUrl() build an address without a question mark, unlike the
        // rows above.
        QTest::newRow("no query at all") << QString() << false << text("") << text("")
                                         << text("Authorization response is missing code or state");
    }

    void callbackDecidesTheOutcome()
    {
        QFETCH(QString, query);
        QFETCH(bool, succeeds);
        auto server = test::await(LoopbackServer::bind(quickTimings()));
        auto wait = server->waitForCallback();

        const HttpResponse page = visit(callbackUrl(*server, query));
        // A refused sign-in is answered with 200 as well; only the body tells the person in front
        // of the browser which way it went.
        QCOMPARE(page.status, 200);
        QCOMPARE(page.header("Content-Type"), QByteArrayLiteral("text/html; charset=utf-8"));
        QCOMPARE(page.body, _renderHtml(succeeds));

        if (succeeds) {
            const LoopbackCallback callback = test::await(std::move(wait));
            // QTEST compares with the named column of the current row, which is why code, state
            // and failure are not fetched at the top.
            QTEST(callback.code, "code");
            QTEST(callback.state, "state");
        } else {
            const auto failure = test::failureOf(std::move(wait));
            QVERIFY(test::holds<LoopbackAuthorizationException>(failure));
            QTEST(failureMessage(failure), "failure");
        }
        test::await(server->close());
    }

    void otherPathsGet404AndLeaveTheWaitPending()
    {
        auto server = test::await(LoopbackServer::bind(quickTimings()));
        auto wait = server->waitForCallback();
        // Near misses of the real path: a trailing slash and a longer name must not match, so the
        // comparison has to be exact. Each request carries a complete code and state, so the path
        // alone can be the reason for the 404.
        for (const QString& path : {QStringLiteral("/favicon.ico"), QStringLiteral("/"), QStringLiteral("/callback/"),
                                    QStringLiteral("/callbacks")}) {
            const HttpResponse answer = visit(callbackUrl(*server, QStringLiteral("code=x&state=y"), path));
            QCOMPARE(answer.status, 404);
            QVERIFY(answer.body.isEmpty());
        }
        QVERIFY(!wait.isReady());

        // The same wait is then settled by the right path, and with code "a" rather than the "x"
        // sent to the other paths.
        visit(callbackUrl(*server, QStringLiteral("code=a&state=b")));
        QCOMPARE(test::await(std::move(wait)).code, QStringLiteral("a"));
    }

    void onlyTheFirstCallbackDecides()
    {
        auto server = test::await(LoopbackServer::bind(quickTimings()));
        auto wait = server->waitForCallback();
        visit(callbackUrl(*server, QStringLiteral("error=access_denied")));
        // A later, well-formed redirect still gets its page but cannot turn the failure into success.
        const HttpResponse second = visit(callbackUrl(*server, QStringLiteral("code=c&state=d")));
        // The page follows the query of its own request, not the settled outcome: this one shows
        // success although the wait has already failed.
        QCOMPARE(second.body, _renderHtml(true));
        QVERIFY(test::holds<LoopbackAuthorizationException>(test::failureOf(std::move(wait))));
        // A new wait started after the decision gets the same failure, so the outcome is kept and
        // not used up by the first reader.
        QVERIFY(test::holds<LoopbackAuthorizationException>(test::failureOf(server->waitForCallback())));

        // The reverse order, on a fresh server because the outcome of the first can no longer
        // change.
        auto other = test::await(LoopbackServer::bind(quickTimings()));
        visit(callbackUrl(*other, QStringLiteral("code=a&state=b")));
        visit(callbackUrl(*other, QStringLiteral("code=c&state=d")));
        // Settled before anyone waited: the wait completes with the first redirect at once.
        const LoopbackCallback first = test::await(other->waitForCallback());
        QCOMPARE(first.code, QStringLiteral("a"));
        QCOMPARE(first.state, QStringLiteral("b"));
    }

    // Four clients misbehave in different ways while one wait is pending. None of them may settle
    // it, and the real redirect that follows must still be served.
    void hostileClientsDoNotDisturbTheRedirect()
    {
        auto server = test::await(LoopbackServer::bind(quickTimings()));
        auto wait = server->waitForCallback();

        // Connects and never sends a byte, so only the server's idle limit can end the connection.
        test::RawSocketClient silent;
        QVERIFY(silent.connectTo(server->port()));

        test::RawSocketClient garbage;
        QVERIFY(garbage.connectTo(server->port()));
        // The request line lacks the HTTP version. It names the right path and has both
        // parameters, yet must be answered with 400 and must not count as a callback.
        garbage.send(QByteArrayLiteral("GET /callback?code=evil&state=evil\r\n\r\n"));
        QVERIFY(garbage.waitForClosed());
        QCOMPARE(garbage.status(), 400);

        test::RawSocketClient oversized;
        QVERIFY(oversized.connectTo(server->port()));
        // The code alone is 65536 bytes, and no blank line ends the headers, so the refusal has to
        // come before the request is complete.
        oversized.send("GET /callback?code=" + QByteArray(64 * 1024, 'a') + "&state=b HTTP/1.1\r\n");
        QVERIFY(oversized.waitForClosed());
        // Leaves open which error status the server picks for a request that is too large.
        QVERIFY(oversized.status() >= 400);

        test::RawSocketClient halfway;
        QVERIFY(halfway.connectTo(server->port()));
        // The request line is complete and would be a valid callback, but the Host header breaks
        // off. Acting on the first line alone would hand out the code "slow".
        halfway.send(QByteArrayLiteral("GET /callback?code=slow&state=slow HTTP/1.1\r\nHost: 127"));

        // Idle clients are dropped by the server on its own.
        QVERIFY(silent.waitForClosed());
        QVERIFY(halfway.waitForClosed());
        // Checked after the bad clients are gone, so dropping a connection must not settle the
        // wait either.
        QVERIFY(!wait.isReady());

        const HttpResponse page = visit(callbackUrl(*server, QStringLiteral("code=real&state=s")));
        QCOMPARE(page.status, 200);
        QCOMPARE(test::await(std::move(wait)).code, QStringLiteral("real"));
    }

    // Clients that trickle a byte in before each idle limit and never finish their request, more of
    // them than the server takes at once: the browser's redirect still gets through at once.
    void slowClientFloodLeavesTheRedirectReachable()
    {
        auto server = test::await(LoopbackServer::bind(quickTimings()));
        auto wait = server->waitForCallback();

        std::vector<std::unique_ptr<test::RawSocketClient>> flood;
        for (int i = 0; i < 200; ++i) {
            flood.push_back(std::make_unique<test::RawSocketClient>());
            QVERIFY(flood.back()->connectTo(server->port()));
            // Ends inside a header value, so each byte the timer adds later only lengthens X-Slow
            // and the request never completes.
            flood.back()->send(QByteArrayLiteral("GET /callback?code=slow&state=slow HTTP/1.1\r\nX-Slow: "));
        }
        QTimer trickle;
        // The lambda refers to the local vector. The timer is declared after it and so is
        // destroyed first, which means that it cannot fire on a vector that is gone.
        connect(&trickle, &QTimer::timeout, this, [&flood] {
            for (const auto& client : flood)
                if (!client->isClosed())
                    client->send(QByteArrayLiteral("a"));
        });
        // A quarter of the 200 ms idle limit, which leaves room for a late tick before a client
        // counts as idle.
        trickle.start(50ms);
        // Several trickles: the slow clients are still being served, not dropped.
        QTest::qWait(300);
        // The 300 ms wait is longer than the idle limit, so a connection that is still open has
        // been kept alive by its trickled bytes. One is enough, since the server is free to have
        // dropped others.
        QVERIFY(std::any_of(flood.cbegin(), flood.cend(), [](const auto& client) { return !client->isClosed(); }));

        // The 5 s deadline in visit() bounds how long the flood may hold up the redirect.
        const HttpResponse page = visit(callbackUrl(*server, QStringLiteral("code=real&state=s")));
        QCOMPARE(page.status, 200);
        QCOMPARE(test::await(std::move(wait)).code, QStringLiteral("real"));
    }

    // A timeout ends one wait but decides nothing: the server keeps listening, and a redirect that
    // arrives between two waits is handed to the second.
    void waitEndsWithATimeout()
    {
        LoopbackTimings timings = quickTimings();
        timings.callbackWait = 50ms;
        auto server = test::await(LoopbackServer::bind(timings));
        QVERIFY(test::holds<TimeoutFailure>(test::failureOf(server->waitForCallback())));
        // The limit runs from the call: a redirect before the next wait still counts.
        visit(callbackUrl(*server, QStringLiteral("code=a&state=b")));
        QCOMPARE(test::await(server->waitForCallback()).code, QStringLiteral("a"));
    }

    // A listener that fails (out of descriptors, say) can take no redirect: the wait ends with that
    // failure, not at its limit.
    void listenerFailureEndsThePendingWait()
    {
        LoopbackTimings timings = quickTimings();
        // Far longer than the case should take, so that a pass cannot come from the wait running
        // out. A timeout would also be a TimeoutFailure, not the SocketFailure checked below.
        timings.callbackWait = 60s;
        auto server = test::await(LoopbackServer::bind(timings));
        auto wait = server->waitForCallback();
        // Relies on the listener being a QObject child of the server, at any depth. A listener
        // held without a parent would not be found here.
        auto* listener = server->findChild<QTcpServer*>();
        QVERIFY(listener);
        // Raises the listener's signal by hand, because really running out of descriptors would
        // disturb the whole test process.
        Q_EMIT listener->acceptError(QAbstractSocket::SocketResourceError);
        QVERIFY(test::holds<SocketFailure>(test::failureOf(std::move(wait))));
    }

    void closeStopsServingAndEndsAPendingWait()
    {
        auto server = test::await(LoopbackServer::bind(quickTimings()));
        // Built while the server is open, so that the address is that of the live listener
        // whatever port() gives after closing.
        const QUrl callback = callbackUrl(*server, QStringLiteral("code=late&state=late"));
        auto wait = server->waitForCallback();
        test::await(server->close());
        // Closing a second time must complete as well, not hang or fail.
        test::await(server->close());
        QVERIFY(server->isClosed());

        // The abandoned wait ends rather than lingering for its whole limit.
        QVERIFY(test::holds<LoopbackAuthorizationException>(test::failureOf(std::move(wait))));
        // Kept as a named request and passed without moving, because the same one is sent twice
        // below.
        HttpRequest late;
        late.url = callback;
        late.deadline = 2s;
        // Right after closing any kind of failure will do; only the later attempt has to fail at
        // the socket.
        QVERIFY(test::failureOf(sendHttp(late)));
        // A moment later it is still refused: nothing serves the address again.
        QTest::qWait(100);
        QVERIFY(test::holds<SocketFailure>(test::failureOf(sendHttp(late))));
    }

    // Calling prepare() again returns the same address and does not bind anew. Both transports are
    // alive at once, so their ports, and with them their addresses, have to differ.
    void redirectAddressIsStableAndPerServer()
    {
        LoopbackTransport first(std::make_shared<test::BrowserPlayer>(), quickTimings());
        LoopbackTransport second(std::make_shared<test::BrowserPlayer>(), quickTimings());
        const QString address = test::await(first.prepare());
        QCOMPARE(test::await(first.prepare()), address);
        QCOMPARE(address, first.server()->redirectUri());
        QCOMPARE(address, QStringLiteral("http://127.0.0.1:%1/callback").arg(first.server()->port()));
        QVERIFY(test::await(second.prepare()) != address);
        test::await(first.dispose());
        test::await(second.dispose());
    }

    void transportReportsWhatTheBrowserDid_data()
    {
        // The enumerator travels as a plain int and is cast back in the test, so the table needs
        // no knowledge of the enum type.
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("failure");
        using B = test::BrowserPlayer::Behaviour;
        // The {state} mark comes back as the state of the authorize URL, here "st4te", which shows
        // that the value makes the full round trip.
        QTest::newRow("redirect") << int(B::Redirect) << text("code=the-code&state={state}") << QString();
        QTest::newRow("authorization error")
            << int(B::Redirect) << text("error=access_denied") << text("Authorization failed: access_denied");
        QTest::newRow("missing code") << int(B::Redirect) << text("state={state}")
                                      << text("Authorization response is missing code or state");
        QTest::newRow("no browser") << int(B::Refuse) << QString()
                                    << text("Could not open the system browser. Please try again.");
    }

    void transportReportsWhatTheBrowserDid()
    {
        QFETCH(int, behaviour);
        QFETCH(QString, query);
        QFETCH(QString, failure);
        // Shared with the transport, so that the test can still read which addresses were opened.
        auto browser = std::make_shared<test::BrowserPlayer>();
        browser->behaviour = test::BrowserPlayer::Behaviour(behaviour);
        browser->callbackQuery = query;
        LoopbackTransport transport(browser, quickTimings());
        // Must come before the authorize URL is built, because the port inside the redirect
        // address is not known earlier.
        const QString redirect = test::await(transport.prepare());
        const QUrl authorize(QStringLiteral("https://example.test/auth?state=st4te&redirect_uri=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(redirect)));

        auto outcome = transport.authenticate(authorize);
        if (failure.isEmpty()) {
            const WebAuthCallback callback = test::await(std::move(outcome));
            QCOMPARE(callback.code, QStringLiteral("the-code"));
            QCOMPARE(callback.state, QStringLiteral("st4te"));
        } else {
            const auto error = test::failureOf(std::move(outcome));
            // A refused authorization, an incomplete redirect and a browser that will not open end
            // in the same exception type, so a caller has to tell them apart by the message.
            QVERIFY(test::holds<WebAuthFailedException>(error));
            QCOMPARE(failureMessage(error), failure);
        }
        // The authorize URL is opened exactly once and unaltered, in the failing rows too.
        QCOMPARE(browser->opened, QList<QUrl>{authorize});
        // Success or not, the server is closed only by dispose().
        QVERIFY(!transport.server()->isClosed());
        // Held in a local because server() returns null after dispose(), while the closed state is
        // still to be checked.
        const auto server = transport.server();
        test::await(transport.dispose());
        QVERIFY(server->isClosed());
        QVERIFY(!transport.server());
    }

    void transportMisuseAndLauncherFailures()
    {
        auto browser = std::make_shared<test::BrowserPlayer>();
        LoopbackTransport transport(browser, quickTimings());
        // Disposing before prepare, and twice, is harmless.
        test::await(transport.dispose());
        test::await(transport.dispose());

        // Without prepare() the call fails through its future, and before the browser is asked to
        // open anything.
        const auto unprepared = test::failureOf(transport.authenticate(QUrl(QStringLiteral("https://example.test/"))));
        QCOMPARE(failureMessage(unprepared),
                 QStringLiteral("Transport not prepared: call prepare() before authenticate()."));
        QVERIFY(browser->opened.isEmpty());

        browser->behaviour = test::BrowserPlayer::Behaviour::Fail;
        // The transport was disposed twice above, so this also shows that prepare() works again
        // afterwards.
        test::await(transport.prepare());
        const auto raised = test::failureOf(transport.authenticate(QUrl(QStringLiteral("https://example.test/"))));
        // The launcher's own failure passes through unchanged.
        QVERIFY(!test::holds<WebAuthFailedException>(raised));
        QCOMPARE(failureMessage(raised), QStringLiteral("no desktop session"));
        test::await(transport.dispose());
    }

    // The texts are matched against the page source, not its rendering, so the check mark is given
    // as the entity &#10003; and not as the character.
    void resultPageSaysWhatHappened_data()
    {
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("paragraph");
        QTest::newRow("success") << true << text("You're signed in") << text("&#10003;")
                                 << text("You're signed in. You can close this tab and return to Quindle.");
        QTest::newRow("failure") << false << text("Sign-in failed") << text("!")
                                 << text("Something went wrong. Please return to the app and try again.");
    }

    void resultPageSaysWhatHappened()
    {
        QFETCH(bool, success);
        QFETCH(QString, heading);
        QFETCH(QString, badge);
        QFETCH(QString, paragraph);
        // The page is built from the success flag alone, so no text from the redirect's query can
        // reach it. The bytes are read as UTF-8, in line with the Content-Type the server sends.
        const QString page = QString::fromUtf8(_renderHtml(success));
        QVERIFY(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
        QVERIFY(page.contains(QStringLiteral("<title>%1 &middot; Quindle</title>").arg(heading)));
        QVERIFY(page.contains(QStringLiteral("<h1>%1</h1>").arg(heading)));
        QVERIFY(page.contains(QStringLiteral("<div class=\"badge\">%1</div>").arg(badge)));
        QVERIFY(page.contains(QStringLiteral("<p>%1</p>").arg(paragraph)));
        QVERIFY(page.contains(QStringLiteral("content=\"width=device-width, initial-scale=1\"")));
        // Badge, heading and paragraph, in this order, inside the one card.
        const auto at = [&](const QString& part) { return page.indexOf(part); };
        QVERIFY(at(QStringLiteral("class=\"card\"")) < at(QStringLiteral("class=\"badge\">")));
        QVERIFY(at(QStringLiteral("class=\"badge\">")) < at(QStringLiteral("<h1>")));
        QVERIFY(at(QStringLiteral("<h1>")) < at(QStringLiteral("<p>")));
    }
};

// Runs with a core application only, which gives sockets and timers their event loop without
// needing a display.
QTEST_GUILESS_MAIN(LoopbackTest)
#include "tst_loopback.moc"
