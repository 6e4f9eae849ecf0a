#include "TestSupport.h"
#include "account/DeviceAuthApi.h"
#include "account/LoopbackTransport.h"
#include "account/WebSignInController.h"
#include "app/DeploymentSettings.h"
#include "core/Http.h"
#include "demo/DemoService.h"
#include "storage/SecureCredentialsStore.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <unistd.h>

using namespace quindle;
using namespace quindle::demo;
using namespace std::chrono_literals;
using test::await;

// Lets the phase travel as a test data column, which QTest stores by its meta type. The macro has
// to stand at global scope.
Q_DECLARE_METATYPE(quindle::WebSignInPhase)

namespace {

// These are upper bounds, not delays: the polling waits end as soon as their condition holds, so a
// larger value costs time only when something fails.
struct Timings {
    // chromedriver answering, and one browser command (a page load included).
    std::chrono::milliseconds driverStart{20'000};
    std::chrono::milliseconds command{30'000};
    // From the click to the client's final state.
    std::chrono::milliseconds signIn{30'000};
};

// The W3C WebDriver protocol that chromedriver speaks: JSON over HTTP on 127.0.0.1.
class WebDriver {
public:
    WebDriver(QString origin, Timings timings)
        : _origin(std::move(origin))
        , _timings(timings)
    {
    }

    // Must be called before onSession, which puts the id into every path. Until then the id is
    // empty, which cleanup reads as "no session to delete".
    void setSession(QString session) { _session = std::move(session); }
    const QString& session() const { return _session; }

    // The answer's "value"; a WebDriver error fails with its message.
    QCoro::Task<json::Value> call(QByteArray method, QString path, json::Value body = json::Value::object()) const
    {
        HttpRequest request;
        request.method = method;
        request.url = QUrl(_origin + path);
        request.deadline = _timings.command;
        // Every other method sends a JSON body, at least "{}" from the default argument, because
        // WebDriver rejects a POST without a JSON object.
        if (method != "GET" && method != "DELETE") {
            request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
            request.body = json::dump(body);
        }
        const HttpResponse response = co_await sendHttp(std::move(request));
        // Parsed before the status is looked at, so that the error and message inside an error
        // answer's value end up in the Failure. An answer without a value counts as null.
        json::Value answer = json::parse(response.body);
        json::Value value = answer.contains("value") ? answer["value"] : json::Value();
        if (response.status != 200)
            throw Failure(QStringLiteral("WebDriver %1 %2 answered %3: %4")
                              .arg(QString::fromLatin1(method), path)
                              .arg(response.status)
                              .arg(QString::fromUtf8(json::dump(value))));
        co_return value;
    }

    QCoro::Task<json::Value> onSession(QByteArray method, QString path, json::Value body = json::Value::object()) const
    {
        // This is no coroutine itself: it builds the path at once and hands back call's task, so
        // this object must outlive the task. An empty path names the session itself, which is how
        // DELETE ends it.
        return call(std::move(method), QStringLiteral("/session/") + _session + path, std::move(body));
    }

    json::Value sessionCall(const QByteArray& method, const QString& path,
                            json::Value body = json::Value::object()) const
    {
        // The wait gets 5 s more than the request's own deadline, 35 s against 30 s, so a stuck
        // command ends with the HTTP failure first.
        return await(onSession(method, path, std::move(body)), _timings.command + 5s);
    }

    void click(const QString& cssSelector) const
    {
        // WebDriver clicks by element reference, so the element is looked up first. A selector
        // that matches nothing is answered with an error status and throws here, before any click.
        const json::Value found = sessionCall("POST", QStringLiteral("/element"),
                                              {{"using", "css selector"}, {"value", cssSelector.toStdString()}});
        // The element reference's key is fixed by the protocol.
        const std::string element = found.at("element-6066-11e4-a52e-4f735466cecf").get<std::string>();
        sessionCall("POST", QStringLiteral("/element/%1/click").arg(QString::fromStdString(element)));
    }

    // Fits only commands whose value is a plain string, such as /url, /title and /window.
    QString text(const QString& path) const { return json::toQString(sessionCall("GET", path)); }

private:
    QString _origin;
    Timings _timings;
    QString _session;
};

// The user's default browser as xdg-open finds it on a machine without a desktop session: the
// BROWSER variable. It is headless Chromium with a profile and a remote-debugging port of its own, so
// that chromedriver can attach to the browser the client started.
QByteArray chromiumCommand(const QString& profile, quint16 debuggingPort, bool sandboxFlag)
{
    QStringList command{QStandardPaths::findExecutable(QStringLiteral("chromium")),
                        QStringLiteral("--headless"),
                        QStringLiteral("--disable-gpu"),
                        QStringLiteral("--disable-quic"),
                        QStringLiteral("--no-first-run"),
                        QStringLiteral("--disable-sync"),
                        QStringLiteral("--disable-background-networking"),
                        QStringLiteral("--disable-component-update"),
                        QStringLiteral("--user-data-dir=") + profile,
                        QStringLiteral("--remote-debugging-port=%1").arg(debuggingPort)};
    if (sandboxFlag)
        command << QStringLiteral("--no-sandbox");
    command << QStringLiteral("%s");
    return command.join(QLatin1Char(' ')).toLocal8Bit();
}

// Chromium refuses to run as root inside its sandbox.
bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Whether a running process has `text` in its command line.
bool anyProcessNames(const QString& text)
{
    const QByteArray wanted = text.toLocal8Bit();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(wanted))
            return true;
    }
    return false;
}

// Port 0 lets the system choose a free port. The probe closes on return, which frees the number
// for chromedriver but does not reserve it.
quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// A real browser signs in through the demo service. The client opens the authorisation page as it
// always does, through the desktop's opener (xdg-open), which starts the default browser: Debian's
// headless Chromium, which chromedriver then attaches to. The page is opened once more in a second
// tab, as by a user who clicked twice; a button is pressed there; the browser follows the redirect to
// the client's loopback server and shows its page, asking for the site icon on the way; the client
// ends signed in with the session in the real keyring. A browser that cannot run is a sign-in that
// failed, told to the user.
class BrowserSignInTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        const QString chromedriver = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
        if (chromium.isEmpty() || chromedriver.isEmpty())
            QSKIP("Debian's chromium and chromium-driver are not installed (scripts/test installs them)");

        const quint16 port = freeTcpPort();
        _driverProcess.setProcessChannelMode(QProcess::MergedChannels);
        _driverProcess.start(chromedriver, {QStringLiteral("--port=%1").arg(port)});
        QVERIFY2(_driverProcess.waitForStarted(), qPrintable(_driverProcess.errorString()));
        _driver = std::make_unique<WebDriver>(QStringLiteral("http://127.0.0.1:%1").arg(port), _timings);
        QTRY_VERIFY_WITH_TIMEOUT(driverReady(), _timings.driverStart.count());

        _service.emplace();
        QVERIFY(_service->listen({}));
        _deployment.emplace(DeploymentSettings{_service->webOrigin(), _service->apiOrigin(), _service->publicIpUrl(),
                                               _service->probeUrl()});
        DeviceAuthApi::activeBaseUrl() = _service->webOrigin();
        // xdg-open reads BROWSER where it finds no desktop session and no display, as here: the
        // client's real opener then starts the browser the test chose.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
            qunsetenv(name);
    }

    void cleanupTestCase()
    {
        closeBrowser();
        if (_driverProcess.state() != QProcess::NotRunning) {
            _driverProcess.terminate();
            if (!_driverProcess.waitForFinished(5'000))
                _driverProcess.kill();
        }
    }

    void signsInThroughARealBrowser_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("button");
        QTest::addColumn<WebSignInPhase>("phase");
        QTest::addColumn<QString>("pageTitle");
        QTest::newRow("account with a plan") << demoAccountEmail << QStringLiteral("approve") << WebSignInPhase::success
                                             << QStringLiteral("You're signed in · Quindle");
        // The page title is the same as with a plan: the browser only reports the sign-in, and the
        // missing plan shows in the client's phase alone.
        QTest::newRow("account without a plan")
            << noPlanAccountEmail << QStringLiteral("approve") << WebSignInPhase::noPlan
            << QStringLiteral("You're signed in · Quindle");
        QTest::newRow("cancelled in the browser") << demoAccountEmail << QStringLiteral("deny") << WebSignInPhase::error
                                                  << QStringLiteral("Sign-in failed · Quindle");
    }

    void signsInThroughARealBrowser()
    {
        QFETCH(QString, email);
        QFETCH(QString, button);
        QFETCH(WebSignInPhase, phase);
        QFETCH(QString, pageTitle);
        SecureCredentialsStore secrets;
        await(secrets.clearAll());
        QTemporaryDir profile;
        const quint16 debuggingPort = freeTcpPort();
        qputenv("BROWSER", chromiumCommand(profile.path(), debuggingPort, runningAsRoot()));

        auto controller = std::make_unique<WebSignInController>(std::make_shared<LoopbackTransport>());
        controller->start();
        QTRY_VERIFY_WITH_TIMEOUT(attach(debuggingPort), _timings.command.count());
        // The tab the client opened shows the authorisation page.
        const json::Value tabs = _driver->sessionCall("GET", QStringLiteral("/window/handles"));
        QCOMPARE(tabs.size(), std::size_t(1));
        _driver->sessionCall("POST", QStringLiteral("/window"), {{"handle", tabs.at(0)}});
        QTRY_COMPARE_WITH_TIMEOUT(QUrl(_driver->text(QStringLiteral("/url"))).path(),
                                  QStringLiteral("/auth/device/authorize"), _timings.command.count());
        const QString authorizePage = _driver->text(QStringLiteral("/url"));
        QCOMPARE(controller->state().phase, WebSignInPhase::waitingForBrowser);

        const json::Value secondTab = _driver->sessionCall("POST", QStringLiteral("/window/new"), {{"type", "tab"}});
        _driver->sessionCall("POST", QStringLiteral("/window"), {{"handle", secondTab.at("handle")}});
        _driver->sessionCall("POST", QStringLiteral("/url"), {{"url", authorizePage.toStdString()}});
        _driver->click(QStringLiteral("input[value=\"%1\"]").arg(email));
        _driver->click(QLatin1Char('#') + button);

        QTRY_COMPARE_WITH_TIMEOUT(controller->state().phase, phase, _timings.signIn.count());
        const QUrl shown(_driver->text(QStringLiteral("/url")));
        QCOMPARE(shown.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(shown.path(), QStringLiteral("/callback"));
        QCOMPARE(_driver->text(QStringLiteral("/title")), pageTitle);

        const std::optional<QString> token = await(secrets.readSanctumToken());
        if (phase == WebSignInPhase::error) {
            QCOMPARE(controller->state().errorMessage.value_or(QString()),
                     QStringLiteral("Authorization failed: access_denied"));
            QVERIFY(!token);
        } else {
            // The token in the keyring is the one the service issued: it reads the same membership.
            QVERIFY(token && !token->isEmpty());
            const MembershipResult membership = await(DeviceAuthApi().fetchMembership(*token));
            QCOMPARE(membership.outcome,
                     phase == WebSignInPhase::success ? MembershipOutcome::active : MembershipOutcome::noPlan);
        }
        if (phase == WebSignInPhase::success) {
            QCOMPARE(controller->state().membership->username, demoVpnCredentials().username);
            QCOMPARE(await(secrets.readVpnPassword()).value_or(QString()), demoVpnCredentials().password);
        }

        controller->dispose();
        closeBrowser();
        // Chromium writes its profile until the last of its processes has gone.
        QTRY_VERIFY_WITH_TIMEOUT(!anyProcessNames(profile.path()), _timings.command.count());
    }

    void browserThatCannotRunIsReported_data()
    {
        QTest::addColumn<QByteArray>("browser");
        QTest::addColumn<bool>("onlyAsRoot");
        QTest::newRow("browser exits at once") << QByteArray("/bin/false %s") << false;
        QTest::newRow("Chromium as root without leaving its sandbox")
            << chromiumCommand(_profile.path(), freeTcpPort(), false) << true;
    }

    void browserThatCannotRunIsReported()
    {
        QFETCH(QByteArray, browser);
        QFETCH(bool, onlyAsRoot);
        if (onlyAsRoot && !runningAsRoot())
            QSKIP("Chromium runs in its sandbox for this user");
        qputenv("BROWSER", browser);
        SecureCredentialsStore secrets;
        await(secrets.clearAll());

        WebSignInController controller(std::make_shared<LoopbackTransport>());
        controller.start();
        QTRY_COMPARE_WITH_TIMEOUT(controller.state().phase, WebSignInPhase::error, _timings.signIn.count());
        QCOMPARE(controller.state().errorMessage.value_or(QString()),
                 QStringLiteral("Could not open the system browser. Please try again."));
        QVERIFY(!await(secrets.readSanctumToken()));
    }

private:
    // A WebDriver session on the browser the client started, once its debugging port answers.
    bool attach(quint16 debuggingPort)
    {
        json::Value capabilities = {
            {"capabilities",
             {{"alwaysMatch",
               {{"browserName", "chrome"},
                {"goog:chromeOptions",
                 {{"debuggerAddress", QStringLiteral("127.0.0.1:%1").arg(debuggingPort).toStdString()}}}}}}}};
        try {
            const json::Value session =
                await(_driver->call("POST", QStringLiteral("/session"), capabilities), _timings.command + 5s);
            _driver->setSession(json::toQString(session.at("sessionId")));
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // Ends the browser the client started (which ends its opener) and the session on it.
    void closeBrowser()
    {
        if (!_driver || _driver->session().isEmpty())
            return;
        try {
            _driver->sessionCall("POST", QStringLiteral("/goog/cdp/execute"),
                                 {{"cmd", "Browser.close"}, {"params", json::Value::object()}});
        } catch (const std::exception&) {
            // Gone already.
        }
        try {
            await(_driver->onSession("DELETE", QString()), _timings.command + 5s);
        } catch (const std::exception&) {
        }
        _driver->setSession({});
    }

    bool driverReady() const
    {
        try {
            // While chromedriver is not listening the request throws, which counts as not ready,
            // so the caller simply polls again. An answer without "ready" counts as false as well.
            return await(_driver->call("GET", QStringLiteral("/status")), 5s).value("ready", false);
        } catch (const std::exception&) {
            return false;
        }
    }

    Timings _timings;
    QProcess _driverProcess;
    QTemporaryDir _profile;
    std::unique_ptr<WebDriver> _driver;
    std::optional<DemoService> _service;
    std::optional<DeploymentOverride> _deployment;
};

// A GUI application, as the client is: the desktop services it could ask are there.
QTEST_MAIN(BrowserSignInTest)
#include "tst_browsersignin.moc"
