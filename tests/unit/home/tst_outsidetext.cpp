#include "HomeRig.h"
#include "TestSupport.h"
#include "account/Membership.h"
#include "account/WebSession.h"
#include "core/Clock.h"
#include "home/ConnectionLogDialog.h"
#include "home/LocationDelegate.h"
#include "home/LocationListModel.h"
#include "home/LocationSidebar.h"
#include "navigation/Routes.h"
#include "screens/NativeFallbackLoginScreen.h"
#include "settings/SettingsRows.h"
#include "settings/SettingsScreen.h"
#include "widgets/ElidedLabel.h"
#include "widgets/PlainText.h"

#include <QHelpEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <thread>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace quindle;
using namespace std::chrono_literals;
using test::HomeRig;
using test::text;

namespace {

// A named pipe that tells whether anything opened it for reading. Reading a pipe blocks its
// reader in open() until a writer comes, so a client that follows an <img src> to it would stop.
// A thread keeps trying a writer's open without blocking: that succeeds only while a reader has
// the pipe open (or waits in open), and lets such a reader go on at once with an empty read.
class PipeWatch {
public:
#ifdef Q_OS_WIN
    // Windows has no named pipe in the file system to watch: the <img> names a file that is there,
    // and only the checks of how the text is laid out tell.
    static constexpr bool canTell = false;
    PipeWatch()
        : _path(_folder.filePath(QStringLiteral("probe")))
    {
        QFile file(_path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("could not write the probe file");
    }
#else
    static constexpr bool canTell = true;
    PipeWatch()
        : _path(_folder.filePath(QStringLiteral("probe")))
    {
        if (::mkfifo(QFile::encodeName(_path).constData(), 0600) != 0)
            qFatal("mkfifo failed");
        _watcher = std::thread([this] {
            const QByteArray path = QFile::encodeName(_path);
            while (!_stop) {
                const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    _opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(2ms);
            }
        });
    }
#endif
    ~PipeWatch()
    {
        _stop = true;
        if (_watcher.joinable())
            _watcher.join();
    }
    QString path() const
    {
        return _path;
    }
    bool opened() const
    {
        return _opened;
    }

private:
    QTemporaryDir _folder;
    QString _path;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _opened{false};
    std::thread _watcher;
};

const QString markup = text("<b>x</b><font size=6 color=red>UPDATE REQUIRED</font>");

// Markup, an image read from the pipe and a table wider than any screen.
QString hostile(const PipeWatch& pipe)
{
    return markup + text("<img src=\"") + QUrl::fromLocalFile(pipe.path()).toString() +
           text("\"><table width=3000><tr><td>wide</td></tr></table>");
}

// What the user reads in a tooltip: Qt takes the text for rich text by its own guess.
QString seenInToolTip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// The tooltip shows, through Qt's own tooltip, and is then taken down again.
void showToolTipOf(QWidget* widget, const QPoint& at)
{
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &help);
    QCoreApplication::processEvents();
    QToolTip::hideText();
}

// Under `root`: every label that shows text shows it as plain text, and every tooltip that holds
// outside text reads as that text, markup and all, and is shown once through Qt's tooltip. Returns
// how many tooltips held outside text, or -1 when a label or a tooltip would lay it out.
int checkPlain(QWidget* root)
{
    int tips = 0;
    // Showing a tooltip runs the event loop, where widgets that were on their way out go.
    QList<QPointer<QWidget>> widgets{root};
    for (QWidget* child : root->findChildren<QWidget*>())
        widgets << child;
    for (QWidget* widget : widgets) {
        if (!widget)
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget);
            label && !label->text().isEmpty() && label->textFormat() != Qt::PlainText) {
            qWarning("%s is not plain text: %s", qPrintable(label->objectName()), qPrintable(label->text()));
            return -1;
        }
        if (const QString tip = widget->toolTip(); tip.contains(text("UPDATE REQUIRED"))) {
            if (!seenInToolTip(tip).contains(markup)) {
                qWarning("%s's tooltip is laid out: %s", qPrintable(widget->objectName()), qPrintable(tip));
                return -1;
            }
            ++tips;
            showToolTipOf(widget, widget->rect().center());
        }
    }
    return tips;
}

// The whole text of a label, also of one that shows it cut to its width.
QString labelText(QWidget* root, const char* name)
{
    return test::plainText(root->findChild<QLabel*>(QLatin1String(name)));
}

} // namespace

class OutsideTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The watch sees a reader, and Qt does open an image's file for a rich label and for a
    // tooltip: what the other tests rely on.
    void pipeWatchSeesRichTextReadTheFile_data()
    {
        QTest::addColumn<bool>("toolTip");
        QTest::newRow("rich label") << false;
        QTest::newRow("tooltip") << true;
    }
    void pipeWatchSeesRichTextReadTheFile()
    {
        QFETCH(bool, toolTip);
        if (!PipeWatch::canTell)
            QSKIP("No named pipe to watch on this system");
        PipeWatch pipe;
        QWidget window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!pipe.opened());
        QLabel label(&window);
        if (toolTip) {
            QToolTip::showText(window.mapToGlobal(QPoint(10, 10)), hostile(pipe), &window);
        } else {
            label.setTextFormat(Qt::RichText);
            label.setText(hostile(pipe));
            label.show();
        }
        QTRY_VERIFY(pipe.opened());
        QToolTip::hideText();
    }

    // Every field of the server list, the public address, the membership and the stored e-mail
    // carry markup and an image of the pipe onto the dashboard, its sidebar, the log dialog and the
    // settings with the account card: nothing is laid out and nothing is read.
    void dashboardAndSettingsShowOutsideTextAsText()
    {
        PipeWatch pipe;
        const QString bad = hostile(pipe);
        HomeRig::Options options;
        json::Value location = test::homeLocation("xx-bad", "", "", "");
        location["name"] = json::fromQString(bad + text("\n[00:00] ✓ Connected"));
        location["city"] = json::fromQString(text("New\nline ") + bad);
        location["country"] = json::fromQString(bad + text("\u202Ereversed"));
        location["country_code"] = json::fromQString(text("<b>x</b>"));
        location["ip"] = json::fromQString(bad);
        options.locations = {location};
        options.publicAddress = bad;
        HomeRig rig(options);
        json::Value membership = test::membershipData();
        membership["product"]["name"] = json::fromQString(bad);
        const QString email = text("me") + bad + text("@example.com");
        test::await(WebSession().storeUserSession(text("token-abc"), email, 42));
        test::await(WebSession().persistMembership(Membership::fromJson(membership)));
        rig.open();
        QWidget* window = rig.shell.navigator->window();

        // Disconnected: the public address in "Your IP".
        QTRY_VERIFY(labelText(window, "ipValue").contains(markup));
        for (const char* name : {"statusTitle", "statusSubtitle"}) {
            const QString shown = labelText(window, name);
            QVERIFY2(!shown.contains(QLatin1Char('\n')) && !shown.contains(QChar(0x202E)), qPrintable(shown));
        }
        QVERIFY(labelText(window, "statusTitle").startsWith(text("New line ")));
        QVERIFY(!rig.shell.find<QLabel>("statusFlag")->isVisible());
        QVERIFY(labelText(window, "statusSubtitle").contains(markup));
        QCOMPARE(checkPlain(window), 3); // the title's, the subtitle's and the account e-mail's tooltips

        // The sidebar's flag box tells the country.
        QListView* list = rig.home()->sidebar()->listView();
        const QModelIndex row = list->model()->index(0, 0);
        const QPoint flag =
            LocationDelegate::partsFor(list->visualRect(row), false, false, list->layoutDirection()).flag.center();
        QHelpEvent help(QEvent::ToolTip, flag, list->viewport()->mapToGlobal(flag));
        QCoreApplication::sendEvent(list->viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(seenInToolTip(QToolTip::text()).contains(markup + text("<img src=")), qPrintable(QToolTip::text()));
        QVERIFY(!QToolTip::text().contains(QChar(0x202E)));
        QToolTip::hideText();

        // Connected: the server's address, and the log with the server's name in it.
        rig.driver().script.linesOnStart = {text("peer says ") + bad + text("\n[00:00] ✓ Connected")};
        QVERIFY(rig.connectSelection());
        QVERIFY(rig.reach(VpnStatus::connected));
        QTRY_VERIFY(labelText(window, "ipValue").contains(markup));
        QTest::mouseClick(rig.shell.find<QPushButton>("connectionLogLink"), Qt::LeftButton);
        QTRY_VERIFY(rig.home()->logDialog() && rig.home()->logDialog()->isVisible());
        const QStringList lines = rig.home()->logDialog()->textView()->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        for (const QString& line : lines)
            QVERIFY2(line.startsWith(text("[")) && line.contains(markup), qPrintable(line));
        QCOMPARE(checkPlain(window), 3);
        rig.home()->logDialog()->close();

        // The settings: the account card's e-mail with its tooltip and the plan.
        QVERIFY(rig.shell.click("settingsRailButton"));
        auto* card = window->findChild<QWidget*>(text("accountCard"));
        QTRY_VERIFY(card && card->isVisible());
        QTRY_VERIFY(card->findChild<ElidedLabel*>(text("accountPlan"))->text().contains(markup));
        QCOMPARE(card->findChild<ElidedLabel*>(text("accountEmail"))->text(), email);
        QCOMPARE(checkPlain(window), 3);
        // The auto-connect row names the selected location on its one line.
        _SettingsToggleRow* autoConnect = window->findChild<SettingsScreen*>()->autoConnectRow();
        QTest::keyClick(autoConnect->toggle(), Qt::Key_Space);
        QTRY_VERIFY(autoConnect->subtitle() && autoConnect->subtitle()->contains(markup));
        QVERIFY2(!autoConnect->subtitle()->contains(QLatin1Char('\n')), qPrintable(*autoConnect->subtitle()));

        QVERIFY2(!pipe.opened(), "the client opened the file an <img> named");
    }

    // The sign-in screens: the e-mail the session holds, the service's error text sent back to the
    // browser sign-in, and the e-mail typed into the code sign-in.
    void signInScreensShowOutsideTextAsText()
    {
        PipeWatch pipe;
        const QString bad = hostile(pipe);
        test::ShellRig rig;
        QWidget* window = rig.navigator->window();

        rig.signIn(text("me") + bad + text("@example.com"), true);
        rig.open(routes::login);
        QTRY_VERIFY(rig.find<ElidedLabel>("signedInAs") &&
                    rig.find<ElidedLabel>("signedInAs")->text().contains(markup));
        QCOMPARE(checkPlain(window), 0);

        rig.browser->callbackQuery = text("error=") +
                                     QString::fromLatin1(QUrl::toPercentEncoding(bad + text("\nline"))) +
                                     text("&state={state}");
        rig.open(routes::webLogin);
        QTRY_VERIFY(rig.isShown("signInError"));
        QTRY_VERIFY(labelText(rig.screen(), "signInError").contains(markup));
        QCOMPARE(checkPlain(window), 0);

        rig.open(routes::backupLogin);
        rig.device.api.on("POST", text("/otp/start"), test::ScriptedResponse{200, "{}"});
        rig.find<QLineEdit>("emailField")->setText(text("a@") + bad);
        QTest::mouseClick(rig.find<QPushButton>("otpMainButton"), Qt::LeftButton);
        QTRY_COMPARE(qobject_cast<NativeFallbackLoginScreen*>(rig.screen())->flow().step(), OtpStep::code);
        QVERIFY(labelText(rig.screen(), "otpExplanation").contains(markup));
        QCOMPARE(checkPlain(window), 0);

        QVERIFY2(!pipe.opened(), "the client opened the file an <img> named");
    }

    // Pictures of a list that tries it on: markup, a twenty-line city, right-to-left names, an
    // override, emoji; the panel shows the twenty-line city, then its log.
    void screenshots()
    {
        if (!HomeRig::screenshotsWanted())
            QSKIP("QUINDLE_SCREENSHOT_DIR is not set");
        ClockOverride clock([] { return QDateTime(QDate(2025, 6, 1), QTime(12, 0, 0)); });
        const auto named = [](const char* id, const QString& name, const QString& city, const QString& country,
                              const char* code) {
            json::Value location = test::homeLocation(id, "", "", code);
            location["name"] = json::fromQString(name);
            location["city"] = json::fromQString(city);
            location["country"] = json::fromQString(country);
            return location;
        };
        const QString twenty = QStringList(20, text("Line")).join(QLatin1Char('\n'));
        HomeRig::Options options;
        options.locations = {
            named("xx-lines", twenty + text("\n[00:00] ✓ Connected"), twenty, text("Twenty\nlines"), "NL"),
            named("xx-markup", markup + text("<table width=3000><tr><td>wide</td></tr></table>"), text("<b>x</b>"),
                  markup, "eu"),
            named("il-tlv", text("תל אביב"), text("תל אביב"), text("ישראל"), "IL"),
            named("ae-dxb", text("دبي ١٢٣"), text("دبي"), text("الإمارات"), "AE"),
            named("xx-override", text("\u202EStockholm secure"), text("\u202EStockholm"), text("\u202ESweden"), "SE"),
            named("fr-par", text("🇫🇷 Paris 👩‍👩‍👧 🚀"), text("Paris 🚀"), text("France 🥖"), "FR"),
            named("gb-eng", text("London"), text("London"), text("England"), "gb-eng"),
        };
        options.publicAddress = markup;
        HomeRig rig(options);
        rig.open();
        QTRY_VERIFY(labelText(rig.shell.screen(), "ipValue").contains(markup));
        QTest::qWait(120);
        rig.screenshot(text("dashboard-hostile-list.png"));
        rig.select(text("il-tlv.quindle.example"));
        QTest::qWait(120);
        rig.screenshot(text("dashboard-hostile-list-rtl.png"));
        rig.select(text("xx-lines.quindle.example"));

        rig.driver().script.linesOnStart = {text("peer says hello\n[00:00] ✓ Connected")};
        QVERIFY(rig.connectSelection());
        QVERIFY(rig.reach(VpnStatus::connected));
        QTest::mouseClick(rig.shell.find<QPushButton>("connectionLogLink"), Qt::LeftButton);
        QTRY_VERIFY(rig.home()->logDialog() && rig.home()->logDialog()->isVisible());
        QTest::qWait(120);
        rig.screenshot(text("log-dialog-hostile-list.png"), rig.home()->logDialog());
    }

    // The tooltip helper: what Qt shows is the text itself.
    void plainToolTipShowsTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << text("Germany");
        QTest::newRow("ampersand") << text("Bosnia & Herzegovina");
        QTest::newRow("markup") << markup;
        QTest::newRow("an escaped entity") << text("&lt;b&gt; stays");
        QTest::newRow("a tag on the second line") << text("first\n<b>second</b>");
        QTest::newRow("doctype") << text("<!DOCTYPE html><p>x</p>");
    }
    void plainToolTipShowsTheText()
    {
        QFETCH(QString, text);
        QCOMPARE(seenInToolTip(plainToolTip(text)).replace(QChar::LineSeparator, QLatin1Char('\n')), text);
    }
};

QTEST_MAIN(OutsideTextTest)
#include "tst_outsidetext.moc"
