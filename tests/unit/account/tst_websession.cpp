/*
 * Checks what a web session leaves in the device's secret store and preferences, and how sign-in,
 * sign-out, account deletion and membership state read it back. A typical case builds a
 * test::AccountFixture, which brings the secret store and two scripted servers, web and api, then
 * awaits calls on short-lived WebSession objects. It then compares secrets, preferences, outcomes
 * and the requests the servers saw. Because the objects are mostly made anew for each call, what
 * carries over between steps is what the stores and DeviceAuthApi::activeBaseUrl() hold. Slots
 * ending in _data fill the rows that the slot of the same name fetches.
 */
#include "AccountFixture.h"
#include "TestSupport.h"
#include "account/MembershipStateNotifier.h"
#include "account/WebSession.h"
#include "core/Clock.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"

#include <QSignalSpy>
#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;
using test::ScriptedResponse;
using test::text;

namespace {

const QString membershipPath = text("/api/me/membership");

// Goes through the real fromJson, so the values expected further down, such as "vpnuser" or
// "Quindle Annual", come from the shared test data and change with it.
Membership sampleMembership()
{
    return Membership::fromJson(test::membershipData());
}

// A device where someone signed in and has a plan, as a full browser sign-in leaves it.
void signedInDevice()
{
    WebSession session;
    // This call brings the token, e-mail and user id; the VPN secrets and the plan come with the
    // membership stored next.
    test::await(session.storeUserSession(text("tok-1"), text("me@example.com"), 42));
    test::await(session.persistMembership(sampleMembership()));
}

// An absent key gives std::nullopt, so a comparison can tell a removed preference from one stored
// as empty text.
std::optional<QString> preference(const PreferenceKey& key)
{
    return PreferenceStore::instance().read<QString>(key);
}

// The text needs its trailing Z: Qt::ISODate reads a date without an offset as local time, and the
// fixed clocks below would then shift with the machine's zone.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

// QtTest runs each private slot as a case of its own, and a data-driven one once per row. The
// class keeps no members, so a case's fixture begins and ends with the slot.
class WebSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storeUserSessionKeepsWhatCameWithIt_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<qint64>("id");
        QTest::newRow("e-mail and id") << text("me@example.com") << qint64(42);
        // Columns hold plain values, so a null string and a negative id stand for "not given"; the
        // test turns them into std::nullopt.
        QTest::newRow("neither") << QString() << qint64(-1);
        // Empty but not null, so the e-mail is passed on as given, and 0 is a given id too: the
        // row expects "0" to be stored as the user id.
        QTest::newRow("empty e-mail") << text("") << qint64(0);
    }

    void storeUserSessionKeepsWhatCameWithIt()
    {
        QFETCH(QString, email);
        QFETCH(qint64, id);
        test::AccountFixture device;
        WebSession session;
        test::await(session.storeUserSession(text("tok"), email.isNull() ? std::nullopt : std::optional(email),
                                             id < 0 ? std::nullopt : std::optional(id)));
        QCOMPARE(device.secret("sanctum_access_token"), std::optional(text("tok")));
        QCOMPARE(device.secret("laravel_user_id"), id < 0 ? std::nullopt : std::optional(QString::number(id)));
        // This asks isEmpty() where the call above asked isNull(): an empty e-mail is handed over
        // but must leave no preference behind.
        QCOMPARE(preference(prefs::userEmail), email.isEmpty() ? std::nullopt : std::optional(email));
    }

    void persistMembershipPutsEachValueInItsStore()
    {
        test::AccountFixture device;
        // Planted before the sign-in, so the std::nullopt check below shows that a plain copy
        // already on the device is removed, not merely that none is written.
        PreferenceStore::instance().write(prefs::password, text("plain-copy"));
        signedInDevice();
        QCOMPARE(device.secret("vpn_password_secure"), std::optional(text("vpn-secret")));
        QCOMPARE(device.secret("hysteria2_password_secure"), std::optional(text("hy2-secret")));
        QCOMPARE(device.secret("trojan_token"), std::optional(text("trojan-secret")));
        QCOMPARE(preference(prefs::username), std::optional(text("vpnuser")));
        QCOMPARE(preference(prefs::password), std::nullopt);
        QCOMPARE(preference(prefs::membershipProductName), std::optional(text("Quindle Annual")));
        QCOMPARE(preference(prefs::membershipVpnProfile), std::optional(text("standard")));
        QCOMPARE(preference(prefs::signInMethod), std::optional(text("web")));

        // A later membership without product and without some secrets removes what it lacks.
        json::Value data = test::membershipData();
        data.erase("product");
        // A null value and a missing key are two ways for a secret to be absent, and both have to
        // remove the stored one.
        data["vpn"]["hysteria_password"] = nullptr;
        data["vpn"].erase("trojan_token");
        data["expires_at"] = "2098-05-05T05:05:05Z";
        // There is no sign-out between the two memberships, so the removals checked next are the
        // work of persistMembership itself.
        test::await(WebSession().persistMembership(Membership::fromJson(data)));
        QCOMPARE(device.secret("hysteria2_password_secure"), std::nullopt);
        QCOMPARE(device.secret("trojan_token"), std::nullopt);
        QCOMPARE(device.secret("vless_uuid_secure"), std::optional(text("11111111-2222-3333-4444-555555555555")));
        QCOMPARE(preference(prefs::membershipProductName), std::nullopt);
        // Of the plan data only "product" was erased, yet the stored profile goes along with the
        // name.
        QCOMPARE(preference(prefs::membershipVpnProfile), std::nullopt);
        QCOMPARE(preference(prefs::membershipExpiresAt), std::optional(text("2098-05-05T05:05:05Z")));
    }

    void tryAutoLoginOutcomes_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("tokenKept");
        QTest::addColumn<QString>("expiry"); // stored afterwards
        using O = WebAutoLoginOutcome;
        // The old expiry is planted before each run and the fresh one comes from the membership
        // body, so the expiry column shows whether the answer was persisted.
        const QString old = text("2001-01-01T00:00:00Z");
        const QString fresh = text("2099-01-01T00:00:00Z");
        QTest::newRow("no token") << QString() << ScriptedResponse{} << int(O::noToken) << false << old;
        // An empty token counts as no token and causes no request, but its entry stays in the
        // secret store, hence tokenKept is true here and false in the row above.
        QTest::newRow("empty token") << text("") << ScriptedResponse{} << int(O::noToken) << true << old;
        QTest::newRow("active") << text("tok") << ScriptedResponse{200, test::membershipBody()} << int(O::success)
                                << true << fresh;
        QTest::newRow("no plan") << text("tok") << ScriptedResponse{404, {}} << int(O::noPlan) << true << old;
        // Among the rows with a usable token, 401 is the one that costs the token. After 404, 500,
        // a malformed body or a dropped connection it stays, so a later start can try again.
        QTest::newRow("unauthorized") << text("tok") << ScriptedResponse{401, {}} << int(O::expired) << false << old;
        QTest::newRow("server error") << text("tok") << ScriptedResponse{500, {}} << int(O::networkError) << true
                                      << old;
        // The status is 200 but the body is no usable membership: the outcome is networkError, and
        // the old expiry must survive.
        QTest::newRow("malformed membership")
            << text("tok") << ScriptedResponse{200, R"({"data":{"vpn":{}}})"} << int(O::networkError) << true << old;
        QTest::newRow("dropped") << text("tok") << ScriptedResponse{.drop = true} << int(O::networkError) << true
                                 << old;
    }

    void tryAutoLoginOutcomes()
    {
        QFETCH(QString, token);
        QFETCH(ScriptedResponse, answer);
        QFETCH(int, outcome);
        QFETCH(bool, tokenKept);
        test::AccountFixture device;
        device.web.on("GET", membershipPath, answer);
        if (!token.isNull())
            device.setSecret("sanctum_access_token", token);
        test::await(PreferencesManager().saveMembershipMetadata(text("2001-01-01T00:00:00Z"), text("Old"), {}));

        QCOMPARE(int(test::await(WebSession().tryAutoLogin())), outcome);
        QCOMPARE(device.secret("sanctum_access_token").has_value(), tokenKept);
        QTEST(preference(prefs::membershipExpiresAt).value_or(QString()), "expiry");
        // A request is expected exactly when there is a token with text in it; isEmpty() is true
        // for the null token as well as for the empty one.
        QCOMPARE(device.web.requestsTo(membershipPath).isEmpty(), token.isEmpty());
    }

    // The 401 makes the first call remove the token, so the second one stops before the network:
    // the request count stays at 1 although the server would answer again.
    void unauthorizedTwiceExpiresThenFindsNoToken()
    {
        test::AccountFixture device;
        device.web.on("GET", membershipPath, ScriptedResponse{401, {}});
        signedInDevice();
        QCOMPARE(test::await(WebSession().tryAutoLogin()), WebAutoLoginOutcome::expired);
        QCOMPARE(test::await(WebSession().tryAutoLogin()), WebAutoLoginOutcome::noToken);
        QCOMPARE(device.web.requestsTo(membershipPath).size(), 1);
        // Only the token goes; the VPN credentials stay for the next sign-in to replace.
        QVERIFY(device.secret("vpn_password_secure"));
    }

    void brokenSecretStoreIsANetworkErrorNotACrash()
    {
        test::AccountFixture device;
        // Set before the first read, so looking up the token already fails. Both calls must turn
        // that into an ordinary result instead of letting an exception out.
        device.secrets->failure = text("the keyring is locked");
        QCOMPARE(test::await(WebSession().tryAutoLogin()), WebAutoLoginOutcome::networkError);
        QCOMPARE(test::await(WebSession().hasFreshCachedMembership()), false);
    }

    void freshCachedMembership_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("fresh");
        const QString future = text("2030-01-01T00:00:00Z");
        QTest::newRow("all there") << text("t") << future << text("p") << true;
        QTest::newRow("no token") << QString() << future << text("p") << false;
        QTest::newRow("empty token") << text("") << future << text("p") << false;
        QTest::newRow("no expiry") << text("t") << QString() << text("p") << false;
        QTest::newRow("unparsable expiry") << text("t") << text("next year") << text("p") << false;
        QTest::newRow("expired") << text("t") << text("2025-06-01T09:59:59Z") << text("p") << false;
        // 12:00 at +02:00 is 10:00 UTC, a quarter of an hour before the fixed clock of 10:15,
        // although its digits look later. The next row, 12:30 at +02:00, is 10:30 UTC and still
        // ahead.
        QTest::newRow("offset, already past") << text("t") << text("2025-06-01T12:00:00+02:00") << text("p") << false;
        QTest::newRow("offset, still ahead") << text("t") << text("2025-06-01T12:30:00+02:00") << text("p") << true;
        QTest::newRow("microseconds") << text("t") << text("2030-01-01T00:00:00.000000Z") << text("p") << true;
        QTest::newRow("no VPN password") << text("t") << future << QString() << false;
        QTest::newRow("empty VPN password") << text("t") << future << text("") << false;
    }

    void freshCachedMembership()
    {
        QFETCH(QString, token);
        QFETCH(QString, expiry);
        QFETCH(QString, password);
        test::AccountFixture device;
        // Fixes the current time, so the rows around 10:15 UTC give the same result on whatever
        // day the test runs.
        ClockOverride now([] { return utc("2025-06-01T10:15:00Z"); });
        if (!token.isNull())
            device.setSecret("sanctum_access_token", token);
        if (!password.isNull())
            device.setSecret("vpn_password_secure", password);
        if (!expiry.isNull())
            test::await(PreferencesManager().saveMembershipMetadata(expiry, {}, {}));
        QTEST(test::await(WebSession().hasFreshCachedMembership()), "fresh");
        // Freshness is decided from the stores and the clock; no request may go out for it.
        QVERIFY(device.web.requests().isEmpty());
    }

    void expiryWithoutZoneIsLocalTime()
    {
        const QDateTime now = QDateTime(QDate(2025, 6, 1), QTime(12, 0), Qt::LocalTime);
        ClockOverride clock([now] { return now; });
        // One second on either side of local noon. If the text were read as UTC, a machine at
        // +02:00 would place 11:59:59 at 13:59:59 local time and the second check would fail; on a
        // machine set to UTC both readings agree.
        QVERIFY(isInForce(parseMembershipExpiry(text("2025-06-01T12:00:01"))));
        QVERIFY(!isInForce(parseMembershipExpiry(text("2025-06-01T11:59:59"))));
        QVERIFY(!parseMembershipExpiry(text("")));
    }

    void signOutClearsTheSessionButForcesReauth()
    {
        test::AccountFixture device;
        signedInDevice();
        PreferencesManager preferences;
        test::await(preferences.saveVpnConnectionState(text("de1.example"), text("Berlin"), text("Germany"), text("DE"),
                                                       text("10.0.0.1"), text("Berlin 1")));
        test::await(preferences.saveVpnTransport(text("vless")));
        test::await(preferences.setAuthBaseUrl(device.api.origin()));
        // The origin lives in two places, the preference set above and this process-wide value.
        // Both are pointed at the api server, so the checks below can see sign-out undo each of
        // them.
        DeviceAuthApi::activeBaseUrl() = device.api.origin();

        test::await(WebSession().signOut());

        for (const char* key : {"sanctum_access_token", "laravel_user_id", "vpn_password_secure", "trojan_token",
                                "hysteria2_password_secure", "vless_uuid_secure"})
            QVERIFY2(!device.secret(key), key);
        QCOMPARE(device.secret("force_reauth_next_signin"), std::optional(text("true")));
        QVERIFY(test::await(SecureCredentialsStore().readForceReauth()));
        QCOMPARE(preference(prefs::membershipExpiresAt), std::nullopt);
        QCOMPARE(preference(prefs::signInMethod), std::nullopt);
        QCOMPARE(preference(prefs::userEmail), std::nullopt);
        QCOMPARE(preference(prefs::authBaseUrl), std::nullopt);
        QCOMPARE(test::await(preferences.getVpnConnectionState()).isConnected, false);
        QCOMPARE(DeviceAuthApi::activeBaseUrl(), device.web.origin());
        // What sign-out leaves to the full log-out, and what nothing clears.
        QCOMPARE(preference(prefs::username), std::optional(text("vpnuser")));
        QCOMPARE(preference(prefs::vpnTransport), std::optional(text("vless")));

        // Clearing the secrets again does not lift the marker.
        test::await(SecureCredentialsStore().clearAll());
        QVERIFY(test::await(SecureCredentialsStore().readForceReauth()));
    }

    void deleteAccountOutcomes_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("outcome"); // -1: fails
        QTest::addColumn<bool>("signedOut");
        using O = DeleteAccountOutcome;
        // The server would answer 200 but is not asked: without a token the outcome is
        // unauthorized, and the device is signed out all the same.
        QTest::newRow("no token") << false << 200 << int(O::unauthorized) << true;
        QTest::newRow("deleted") << true << 200 << int(O::deleted) << true;
        QTest::newRow("unauthorized") << true << 401 << int(O::unauthorized) << true;
        // A refusal for the moment must leave the session alone, so the user can try again while
        // still signed in.
        QTest::newRow("rate limited") << true << 429 << int(O::rateLimited) << false;
        QTest::newRow("unexpected status") << true << 500 << -1 << false;
    }

    void deleteAccountOutcomes()
    {
        QFETCH(bool, withToken);
        QFETCH(int, status);
        QFETCH(int, outcome);
        QFETCH(bool, signedOut);
        test::AccountFixture device;
        device.web.on("DELETE", text("/api/me"), ScriptedResponse{status, {}});
        // The full sign-in comes first even for the row without a token, so the VPN password is
        // there and its removal means something.
        signedInDevice();
        if (!withToken)
            device.secrets->values.remove(text("sanctum_access_token"));

        std::optional<DeleteAccountOutcome> result;
        // deleteAccount() may throw, so it runs in a coroutine whose failure is handed back as a
        // value, and result stays empty in that case. The closure is a temporary that ends with
        // this statement, so the task has to finish inside failureOf.
        const auto failure = test::failureOf([&]() -> QCoro::Task<> {
            WebSession session;
            result = co_await session.deleteAccount();
        }());
        if (outcome < 0)
            QVERIFY(test::holds<DeviceAuthException>(failure));
        else
            QCOMPARE(int(*result), outcome);
        QCOMPARE(!device.secret("vpn_password_secure"), signedOut);
        QCOMPARE(device.secret("force_reauth_next_signin").has_value(), signedOut);
        QCOMPARE(device.web.requestsTo(text("/api/me")).size(), withToken ? 1 : 0);
    }

    void emailCodeSessionKeepsUsingTheApiOriginAcrossRestarts()
    {
        test::AccountFixture device;
        // Both servers give the same answer, so the request counts are what tells which origin a
        // session asked.
        for (test::FakeBackend* backend : {&device.web, &device.api})
            backend->on("GET", membershipPath, ScriptedResponse{200, test::membershipBody()});
        WebSession madeBefore;

        test::await(WebSession().completeOtpSession(text("otp-token"), text("me@example.com"), 5, sampleMembership()));
        QCOMPARE(DeviceAuthApi::activeBaseUrl(), device.api.origin());
        QCOMPARE(preference(prefs::authBaseUrl), std::optional(device.api.origin()));
        QCOMPARE(device.secret("vpn_password_secure"), std::optional(text("vpn-secret")));

        // An object made before the switch keeps asking the web origin.
        test::await(madeBefore.tryAutoLogin());
        QCOMPARE(device.web.requestsTo(membershipPath).size(), 1);

        // After the restart the request must still reach the api server, so the choice of origin
        // has to outlive the process.
        device.simulateRestart();
        QCOMPARE(test::await(WebSession().tryAutoLogin()), WebAutoLoginOutcome::success);
        QCOMPARE(device.api.requestsTo(membershipPath).size(), 1);

        // Sign-out also drops the stored origin. A token set afterwards is tried at the web
        // server, whose count goes from 1 to 2 while the api server stays at 1.
        test::await(WebSession().signOut());
        device.simulateRestart();
        device.setSecret("sanctum_access_token", text("web-token"));
        test::await(WebSession().tryAutoLogin());
        QCOMPARE(device.web.requestsTo(membershipPath).size(), 2);
        QCOMPARE(device.api.requestsTo(membershipPath).size(), 1);
    }

    void membershipStateRefreshesFromTheStores_data()
    {
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("hasExpiry");
        QTest::addColumn<QString>("name");
        // A product name stored without an expiry is not shown. The "unparsable" row is the
        // contrast: there an expiry text exists, and the name is kept although no date can be read
        // from it.
        QTest::newRow("nothing stored") << QString() << text("Ignored") << false << false << QString();
        QTest::newRow("in force") << text("2030-01-01T00:00:00Z") << text("Gold") << true << true << text("Gold");
        QTest::newRow("past") << text("2020-01-01T00:00:00Z") << QString() << false << true << QString();
        QTest::newRow("unparsable") << text("soon") << text("Gold") << false << false << text("Gold");
    }

    void membershipStateRefreshesFromTheStores()
    {
        QFETCH(QString, expiry);
        QFETCH(QString, product);
        QFETCH(bool, active);
        QFETCH(bool, hasExpiry);
        QFETCH(QString, name);
        test::AccountFixture device;
        ClockOverride now([] { return utc("2025-06-01T10:00:00Z"); });
        if (!expiry.isNull())
            test::await(PreferencesManager().saveMembershipMetadata(
                expiry, product.isNull() ? std::nullopt : std::optional(product), {}));
        else
            PreferenceStore::instance().write(prefs::membershipProductName, product);

        // A new holder refreshes itself; refresh() can also be awaited.
        MembershipStateNotifier notifier;
        test::await(notifier.refresh());
        const MembershipState& state = notifier.state();
        QCOMPARE(state.isActive, active);
        QCOMPARE(state.expiresAt.has_value(), hasExpiry);
        QCOMPARE(state.productName.value_or(QString()), name);
        // Guards the dereference: rows without a readable expiry leave expiresAt empty.
        if (hasExpiry)
            QCOMPARE(*state.expiresAt, *parseMembershipExpiry(expiry));
    }

    void applyMembershipPublishesAtOnceAndInvalidationStartsFresh()
    {
        test::AccountFixture device;
        ProviderContainer container;
        auto notifier = container.read(membershipStateProvider);
        QTRY_VERIFY(!notifier->state().isActive);
        QList<MembershipState> seen;
        notifier->addListener([&](const MembershipState&, const MembershipState& next) { seen.append(next); });

        notifier->applyMembership(sampleMembership());
        // Checked with no wait in between, so the listener must have been called before
        // applyMembership() returned.
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen.first().isActive);
        QCOMPARE(seen.first().productName, std::optional(text("Quindle Annual")));
        QCOMPARE(preference(prefs::membershipExpiresAt), std::nullopt); // the stores are not touched

        signedInDevice();
        test::await(WebSession().signOut());
        container.invalidate(membershipStateProvider);
        auto fresh = container.read(membershipStateProvider);
        QVERIFY(fresh != notifier);
        // The new holder reads the stores asynchronously, hence the retrying compare. Sign-out has
        // removed the expiry, so the state has to settle at its default.
        QTRY_COMPARE(fresh->state(), MembershipState{});
    }
};

// Runs on a QCoreApplication, which needs no display but still has the event loop that the waiting
// macros depend on. The .moc include has to follow because the Q_OBJECT class is declared in a
// .cpp file.
QTEST_GUILESS_MAIN(WebSessionTest)
#include "tst_websession.moc"
