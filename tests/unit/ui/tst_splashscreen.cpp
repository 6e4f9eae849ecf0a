#include "ShellRig.h"
#include "TestSupport.h"
#include "account/WebSession.h"
#include "brand/BlueBrandLayout.h"
#include "brand/BrandGlobe.h"
#include "brand/BrandLogo.h"
#include "navigation/Routes.h"
#include "screens/LoginScreen.h"
#include "storage/SecretBackend.h"

#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;
using test::ScriptedResponse;
using test::text;

namespace {

// A pause long enough that a slow first paint of the splash never outlasts it, so that the test
// sees the splash before its decision.
ShellTimings steadyTimings()
{
    ShellTimings timings = test::quickTimings();
    // The wait of 400 ms in aSplashThatIsGoneDecidesNothing() has to stay longer than this hold,
    // or that test would end before a decision could have been made.
    timings.splash.hold = std::chrono::milliseconds(300);
    return timings;
}

const QString membershipPath = text("/api/me/membership");

enum class Cache { none, fresh, expired };
enum class Backend { active, noPlan, unauthorized, unreachable };

void storeSession(Cache cache)
{
    // Without a cache the user session is left out as well, not just the membership, so the "no
    // plan" row runs on the token secret alone.
    if (cache == Cache::none)
        return;
    json::Value data = test::membershipData();
    // A date long past makes the membership expired on whatever day the test runs, while its other
    // fields stay those of the fresh case.
    if (cache == Cache::expired)
        data["expires_at"] = "2001-01-01T00:00:00Z";
    WebSession session;
    test::await(session.storeUserSession(text("token-abc"), text("me@example.com"), 42));
    test::await(session.persistMembership(Membership::fromJson(data)));
}

void script(test::ShellRig& rig, Backend backend)
{
    switch (backend) {
    case Backend::active:
        rig.device.web.on("GET", membershipPath, ScriptedResponse{200, test::membershipBody()});
        break;
    case Backend::noPlan:
        rig.device.web.on("GET", membershipPath, ScriptedResponse{404, "{}"});
        break;
    case Backend::unauthorized:
        rig.device.web.on("GET", membershipPath, ScriptedResponse{401, "{}"});
        break;
    case Backend::unreachable:
        // A stopped server records no requests, so the 0 expected in the unreachable rows says
        // little by itself. The route tells the cases apart: home for the fresh cache, login for
        // the expired one.
        rig.device.web.stop();
        break;
    }
}

// Counts what is read from the secret store.
struct CountingSecrets : MemorySecretBackend {
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        return MemorySecretBackend::read(std::move(key));
    }
    int reads = 0;
};

} // namespace

class SplashScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startRoute_data()
    {
        QTest::addColumn<bool>("token");
        // The enums travel as int, and startRoute() casts them back with Cache(cache) and
        // Backend(backend).
        QTest::addColumn<int>("cache");
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("requests");
        QTest::newRow("fresh cached membership, no network")
            << true << int(Cache::fresh) << int(Backend::unreachable) << routes::home << 0;
        QTest::newRow("cache expired, plan active")
            << true << int(Cache::expired) << int(Backend::active) << routes::home << 1;
        QTest::newRow("cache expired, backend unreachable")
            << true << int(Cache::expired) << int(Backend::unreachable) << routes::login << 0;
        // A 404 counts as an answer about the plan and leads home, whereas the 401 in the next row
        // ends the session's claim and leads to login; both cost one request.
        QTest::newRow("no plan goes home too") << true << int(Cache::none) << int(Backend::noPlan) << routes::home << 1;
        QTest::newRow("session expired") << true << int(Cache::expired) << int(Backend::unauthorized) << routes::login
                                         << 1;
        // The backend would report an active plan here, so login after 0 requests shows that the
        // missing token settles the matter alone.
        QTest::newRow("no token") << false << int(Cache::none) << int(Backend::active) << routes::login << 0;
    }

    void startRoute()
    {
        QFETCH(bool, token);
        QFETCH(int, cache);
        QFETCH(int, backend);
        QFETCH(QString, route);
        QFETCH(int, requests);
        test::ShellRig rig(steadyTimings());
        if (token) {
            rig.device.setSecret("sanctum_access_token", text("token-abc"));
            storeSession(Cache(cache));
        }
        script(rig, Backend(backend));

        rig.open(routes::splash);
        // The brand stays up for the pause before anything is decided.
        QCOMPARE(rig.history(), QStringList{routes::splash});
        QVERIFY(rig.isShown("splashProgress"));
        // The history must hold the new route and nothing else; a route pushed on top of the
        // splash would leave two entries and fail.
        QTRY_COMPARE(rig.history(), QStringList{route});
        QCOMPARE(rig.device.web.requests().size(), requests);
        // The decision asks the sign-in origin only; the dashboard may go on to fetch its server list.
        QVERIFY(rig.device.api.requestsTo(membershipPath).isEmpty());
        // There is no way back to the splash.
        QVERIFY(!rig.navigator->pop());
    }

    // The splash hands over to the login screen without a jump: the logo stays where it was, through
    // the login screen's reading of the session and whichever body follows, and the globe turns on
    // from where the splash's globe had got to.
    void theBrandStaysPutIntoTheLoginScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("start size, signed out") << QSize(900, 700) << false;
        QTest::newRow("start size, signed in") << QSize(900, 700) << true;
        QTest::newRow("narrow, signed out") << QSize(560, 760) << false;
        QTest::newRow("narrow, signed in") << QSize(560, 760) << true;
    }
    void theBrandStaysPutIntoTheLoginScreen()
    {
        QFETCH(QSize, size);
        QFETCH(bool, signedIn);
        test::ShellRig rig(steadyTimings());
        rig.navigator->resize(size);
        // A token with an expired membership and no server sends the splash to login, as in
        // startRoute(), which is how the login screen comes to show its signed-in body.
        if (signedIn) {
            rig.device.setSecret("sanctum_access_token", text("token-abc"));
            storeSession(Cache::expired);
            script(rig, Backend::unreachable);
        }
        rig.open(routes::splash);
        auto* splashLayout = rig.find<BlueBrandLayout>("blueBrandLayout");
        QVERIFY(splashLayout);
        QTRY_VERIFY(rig.find<BrandLogo>("brandLogo")->isVisible());
        // The logo is looked up on each call, because after the hand-over the name belongs to the
        // login screen's logo. Mapping to the navigator puts both positions in the same
        // coordinates.
        const auto logoAt = [&rig] {
            const BrandLogo* logo = rig.find<BrandLogo>("brandLogo");
            return logo->mapTo(rig.navigator.get(), QPoint(0, 0));
        };
        const QPoint before = logoAt();
        const QRect globeBefore = splashLayout->globe()->geometry();
        // A phase set by hand makes the hand-over measurable: the login screen's globe must read
        // between 0.295 and 0.305, which leaves room for a little drift between the two.
        splashLayout->globe()->setDriftPhase(0.3);

        QTRY_COMPARE(rig.history(), QStringList{routes::login});
        auto* login = qobject_cast<LoginScreen*>(rig.screen());
        auto* loginLayout = rig.find<BlueBrandLayout>("blueBrandLayout");
        QVERIFY(std::abs(loginLayout->globe()->driftPhase() - 0.3) < 0.005);
        QCOMPARE(loginLayout->globe()->geometry(), globeBefore);
        QCOMPARE(logoAt(), before);
        const LoginScreen::Body body = signedIn ? LoginScreen::Body::signedIn : LoginScreen::Body::signedOut;
        QTRY_COMPARE(login->body(), body);
        // Pending layout work runs before the second comparison, so a body that pushes the logo on
        // its arrival is caught.
        QCoreApplication::processEvents();
        QCOMPARE(logoAt(), before);
        QCOMPARE(loginLayout->globe()->geometry(), globeBefore);
    }

    // The stored sign-in is read while the brand is held, so that the route is known as the hold
    // ends; the backend is asked only once it has ended. The hold here is far longer than the test
    // waits: everything checked happens within it.
    void theStoredSignInIsReadDuringTheHold_data()
    {
        QTest::addColumn<int>("cache");
        QTest::newRow("fresh cached membership") << int(Cache::fresh);
        QTest::newRow("cache expired, the backend decides") << int(Cache::expired);
    }
    void theStoredSignInIsReadDuringTheHold()
    {
        QFETCH(int, cache);
        ShellTimings timings = steadyTimings();
        timings.splash.hold = std::chrono::minutes(10);
        test::ShellRig rig(timings);
        storeSession(Cache(cache));
        script(rig, Backend::active);
        auto reads = std::make_shared<CountingSecrets>();
        reads->values = rig.device.secrets->values;
        setDefaultSecretBackend(reads);

        rig.open(routes::splash);
        // The token, then (the cached expiry lying ahead) the VPN password.
        QTRY_COMPARE(reads->reads, cache == int(Cache::fresh) ? 2 : 1);
        QCoreApplication::processEvents();
        QCOMPARE(rig.history(), QStringList{routes::splash});
        QVERIFY(rig.device.web.requests().isEmpty());
    }

    // The keyring's first answer would hold back the splash's first frame: the read waits for it.
    void theStoredSignInWaitsForTheFirstFrame()
    {
        ShellTimings timings = steadyTimings();
        timings.splash.hold = std::chrono::minutes(10);
        test::ShellRig rig(timings);
        storeSession(Cache::fresh);
        auto reads = std::make_shared<CountingSecrets>();
        reads->values = rig.device.secrets->values;
        setDefaultSecretBackend(reads);

        rig.navigator->hide();
        rig.open(routes::splash);
        QTest::qWait(100);
        QCOMPARE(reads->reads, 0);
        rig.navigator->show();
        QTRY_COMPARE(reads->reads, 2);
        QCOMPARE(rig.history(), QStringList{routes::splash});
    }

    void aSplashThatIsGoneDecidesNothing()
    {
        test::ShellRig rig(steadyTimings());
        rig.open(routes::splash);
        // This happens within the 300 ms hold, so the wait that follows runs past the moment at
        // which the splash would have decided.
        rig.navigator->replace(routes::noPlan);
        // Past the splash's 300 ms hold, when it would have decided.
        QTest::qWait(400);
        QCOMPARE(rig.history(), QStringList{routes::noPlan});
        QVERIFY(rig.device.web.requests().isEmpty());
    }
};

QTEST_MAIN(SplashScreenTest)
#include "tst_splashscreen.moc"
