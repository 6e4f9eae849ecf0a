/*
 * Drives the email-code sign-in screen as a user would, by typing, clicking and moving the focus,
 * against an API with scripted answers. A test makes a BackupRig, which opens the login screen and
 * then this one. An address accepted at the start path leads to the code step, and a code accepted
 * at the verify path leads home. The answer has to be scripted before the action that sends the
 * request, and its outcome is awaited with the QTRY macros because it arrives through the event
 * loop. The tests check the widgets and also the requests that the API recorded.
 */
#include "ShellRig.h"
#include "TestSupport.h"
#include "account/OtpSignIn.h"
#include "navigation/Routes.h"
#include "screens/NativeFallbackLoginScreen.h"
#include "widgets/BusyButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace quindle;
using namespace std::chrono_literals;
using test::ScriptedResponse;
using test::text;

namespace {

const QString startPath = text("/otp/start");
const QString verifyPath = text("/otp/verify");

// The e-mail-code screen opened from the login screen.
struct BackupRig : test::ShellRig {
    explicit BackupRig(ShellTimings timings = test::quickTimings())
        : ShellRig(timings)
    {
        // The login screen goes first, so that it lies beneath this one in the history and Back
        // has somewhere to return to.
        open(routes::login);
        open(routes::backupLogin);
    }
    // Hides ShellRig::screen() to give the screen's own type. It is null as soon as another screen
    // is current, so flow() must not be reached through it after leaving or signing in. The find()
    // lookups still use the base version and work on whatever screen is current.
    NativeFallbackLoginScreen* screen() const
    {
        return qobject_cast<NativeFallbackLoginScreen*>(navigator->currentScreen());
    }
    QLineEdit* email() const { return find<QLineEdit>("emailField"); }
    QLineEdit* code() const { return find<QLineEdit>("codeField"); }
    BusyButton* mainButton() const { return find<BusyButton>("otpMainButton"); }
    QPushButton* resend() const { return find<QPushButton>("resendButton"); }
    // Empty while the error label is hidden, even if the label still holds an earlier text.
    QString error() const { return isShown("otpError") ? textOf("otpError") : QString(); }
    // QApplication::focusWidget() and hasFocus() tell nothing useful until the window is active,
    // so the focus tests call this first.
    bool activate() const
    {
        navigator->activateWindow();
        return QTest::qWaitForWindowActive(navigator.get());
    }

    // Takes the screen from the address to the code step. A QTRY macro that fails in here returns
    // from this helper and not from the calling test, which records the failure and carries on.
    void reachCodeStep(const QString& address = text("me@example.com"))
    {
        device.api.on("POST", startPath, ScriptedResponse{200, "{}"});
        email()->setText(address);
        QTest::mouseClick(mainButton(), Qt::LeftButton);
        QTRY_COMPARE(screen()->flow().step(), OtpStep::code);
    }
};

} // namespace

// Where a function has a twin ending in _data, QTest runs it once for each row of that twin. The
// tests build their rigs locally, so no screen, request or message passes from one row to the
// next.
class BackupLoginScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emailStepAsksForTheAddress()
    {
        BackupRig rig;
        QCOMPARE(rig.textOf("otpTitle"), text("Sign in with an email code"));
        QCOMPARE(rig.textOf("otpExplanation"), text("Use this if the normal sign-in page won't load. We'll email a "
                                                    "one-time code to your Quindle account."));
        QVERIFY(rig.email()->isVisible());
        QCOMPARE(rig.email()->placeholderText(), text("you@example.com"));
        QVERIFY(!rig.code()->isVisible());
        QCOMPARE(rig.mainButton()->label(), text("Send code"));
        QVERIFY(!rig.isShown("resendButton"));
        QCOMPARE(rig.error(), QString());
        // Back returns to the login screen.
        QVERIFY(rig.click("backButton"));
        QCOMPARE(rig.history(), QStringList{routes::login});
    }

    void sendingTheCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<QString>("sentTo"); // null: no request
        QTest::addColumn<QString>("error");  // null: code step reached
        const ScriptedResponse sent{200, "{}"};
        // The spaces around the address must be gone from the request, which is compared with the
        // trimmed form.
        QTest::newRow("trimmed, by Enter")
            << text("  me@example.com ") << sent << true << text("me@example.com") << QString();
        QTest::newRow("by button") << text("me@example.com") << sent << false << text("me@example.com") << QString();
        // The scripted answer is a success on purpose: an address sent by mistake would reach the
        // code step, and the row would fail.
        QTest::newRow("no at sign") << text("me.example.com") << sent << false << QString()
                                    << text("Enter a valid email address.");
        QTest::newRow("rate limited") << text("me@example.com") << ScriptedResponse{429, "{}"} << false
                                      << text("me@example.com")
                                      << text("Too many requests. Please wait a minute and try again.");
        QTest::newRow("server error") << text("me@example.com") << ScriptedResponse{500, ""} << false
                                      << text("me@example.com")
                                      << text("Couldn't reach the backup server. Check your connection and try "
                                              "again.");
    }

    void sendingTheCode()
    {
        QFETCH(QString, typed);
        QFETCH(ScriptedResponse, answer);
        QFETCH(bool, byEnter);
        QFETCH(QString, sentTo);
        QFETCH(QString, error);
        BackupRig rig;
        rig.device.api.on("POST", startPath, answer);
        rig.email()->setText(typed);
        if (byEnter)
            QTest::keyClick(rig.email(), Qt::Key_Return);
        else
            QTest::mouseClick(rig.mainButton(), Qt::LeftButton);

        // The click or key press marks the flow busy before it returns, so this cannot pass ahead
        // of a request that has yet to start. For an address refused on the spot the flow is not
        // busy and the wait ends at once.
        QTRY_VERIFY(!rig.screen()->flow().busy());
        const auto requests = rig.device.api.requestsTo(startPath);
        QCOMPARE(requests.size(), sentTo.isNull() ? 0 : 1);
        if (!sentTo.isNull())
            QCOMPARE(json::requireText(json::parse(requests.first().body), "email"), sentTo);
        // After an error the screen stays in the address step, ready for another try.
        if (!error.isNull()) {
            QCOMPARE(rig.error(), error);
            QVERIFY(rig.email()->isVisible());
            QCOMPARE(rig.mainButton()->label(), text("Send code"));
            return;
        }
        QCOMPARE(rig.error(), QString());
        QCOMPARE(rig.textOf("otpTitle"), text("Enter your code"));
        QCOMPARE(rig.textOf("otpExplanation"),
                 text("We emailed a 6-digit code to me@example.com. It expires in 5 minutes."));
        QVERIFY(!rig.email()->isVisible());
        QVERIFY(rig.code()->isVisible());
        QCOMPARE(rig.code()->placeholderText(), text("······"));
        QCOMPARE(rig.mainButton()->label(), text("Verify & sign in"));
        // Qt reads a single ampersand in a button's text as a shortcut mark, so the button holds
        // it doubled while label() gives the words as they are shown.
        QCOMPARE(rig.mainButton()->text(), text("Verify && sign in"));
    }

    void fieldsWaitWhileARequestRuns()
    {
        BackupRig rig;
        // The delay keeps the request open long enough for the checks of the waiting state below.
        rig.device.api.on("POST", startPath, ScriptedResponse{.status = 200, .body = "{}", .delay = 150ms});
        rig.email()->setText(text("me@example.com"));
        QTest::mouseClick(rig.mainButton(), Qt::LeftButton);
        // Checked without waiting, since the screen must be locked by the time the click returns;
        // otherwise a quick second press could send another request.
        QVERIFY(rig.screen()->flow().busy());
        QVERIFY(rig.email()->isReadOnly());
        QVERIFY(rig.mainButton()->isBusy());
        QVERIFY(!rig.mainButton()->isEnabled());
        // Enter while busy sends nothing more.
        QTest::keyClick(rig.email(), Qt::Key_Return);
        QTRY_COMPARE(rig.screen()->flow().step(), OtpStep::code);
        // One request in total, although Enter was pressed during the first.
        QCOMPARE(rig.device.api.requestsTo(startPath).size(), 1);
        QVERIFY(!rig.code()->isReadOnly());
        QVERIFY(!rig.mainButton()->isBusy());
    }

    // The same in the code step, through its main button: while the code is checked, the code field,
    // the main button and the resend button all wait.
    void codeStepWaitsWhileTheCodeIsChecked()
    {
        BackupRig rig;
        rig.reachCodeStep();
        // The cooldown also disables the resend button, so it has to run out first for the check
        // below to show the effect of the running request. At 10 ms a tick, 60 seconds pass in
        // about 0.6 s.
        QTRY_VERIFY(rig.screen()->flow().cooldownSeconds() <= 0);
        // A refusal keeps the screen in the code step, where the fields can be seen to open again.
        rig.device.api.on("POST", verifyPath, ScriptedResponse{.status = 422, .body = "{}", .delay = 150ms});
        rig.code()->setText(text("123456"));
        QVERIFY(rig.resend()->isEnabled());
        QTest::mouseClick(rig.mainButton(), Qt::LeftButton);
        QVERIFY(rig.screen()->flow().busy());
        QVERIFY(rig.code()->isReadOnly());
        QVERIFY(!rig.resend()->isEnabled());
        QVERIFY(rig.mainButton()->isBusy() && !rig.mainButton()->isEnabled());
        QTest::keyClick(rig.code(), Qt::Key_Return);
        QTRY_VERIFY(!rig.screen()->flow().busy());
        QCOMPARE(rig.device.api.requestsTo(verifyPath).size(), 1);
        QVERIFY(!rig.code()->isReadOnly() && rig.resend()->isEnabled());
    }

    void resendCountsDownThenSendsAgain()
    {
        // Slow enough ticks that the cooldown is still running when the test first looks.
        ShellTimings timings = test::quickTimings();
        // Sixty ticks of 30 ms take about 1.8 s, which still fits in the five seconds a QTRY macro
        // waits by default.
        timings.otp.tick = 30ms;
        BackupRig rig(timings);
        QStringList labels;
        // From the start of the cooldown, which follows the change of step within the same moment.
        connect(&rig.screen()->flow(), &OtpSignIn::changed, this, [&] {
            // Recording starts with the cooldown and then goes on for good, so the plain label
            // that follows at zero seconds is caught as well.
            const bool counting = rig.screen()->flow().cooldownSeconds() > 0 || !labels.isEmpty();
            // The signal may come without a new label, so a text equal to the last one is not
            // recorded again.
            if (counting && (labels.isEmpty() || labels.last() != rig.resend()->text()))
                labels << rig.resend()->text();
        });
        rig.reachCodeStep();
        QCOMPARE(labels.first(), text("Resend code in 60s"));
        QVERIFY(!rig.resend()->isEnabled());
        // Refused during the cooldown.
        QTest::mouseClick(rig.resend(), Qt::LeftButton);
        QCOMPARE(rig.device.api.requestsTo(startPath).size(), 1);

        QTRY_COMPARE(rig.resend()->text(), text("Resend code"));
        // Sixty labels count down from 60s to 1s, and the plain "Resend code" is the last. In the
        // loop, i = 0 expects 60s and i = 59 expects 1s.
        QCOMPARE(labels.size(), 61);
        for (int i = 0; i < 60; ++i)
            QCOMPARE(labels.at(i), text("Resend code in %1s").arg(60 - i));
        QVERIFY(rig.resend()->isEnabled());

        QTest::mouseClick(rig.resend(), Qt::LeftButton);
        QTRY_COMPARE(rig.device.api.requestsTo(startPath).size(), 2);
        // The second 60s label shows that a resend starts the cooldown anew.
        QTRY_COMPARE(labels.count(text("Resend code in 60s")), 2);
        // The resend goes to the address from the first step, whose field is hidden by now.
        QCOMPARE(json::requireText(json::parse(rig.device.api.requestsTo(startPath).last().body), "email"),
                 text("me@example.com"));
    }

    // The keyboard stays with the fields: each step opens with the focus in its field, Tab passes
    // over the scroll area, and a code checked and refused leaves the focus in the code field,
    // whether Enter or the button sent it.
    void keyboardStaysInTheFields_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("Enter in the field") << false;
        QTest::newRow("the button, by keyboard") << true;
    }
    void keyboardStaysInTheFields()
    {
        QFETCH(bool, byButton);
        BackupRig rig;
        QVERIFY(rig.activate());
        QTRY_COMPARE(QApplication::focusWidget(), rig.email());
        QWidget* scroll = rig.find<QWidget>("backupLoginScroll");
        // The presses go to whichever widget has the focus at that moment, so the loop follows the
        // tab order from the address field onwards.
        for (int tab = 0; tab < 8; ++tab) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(QApplication::focusWidget() != scroll);
        }
        // The helper sets the address directly and clicks with the mouse, so it does not matter
        // where the tabbing left the focus.
        rig.reachCodeStep();
        QCOMPARE(QApplication::focusWidget(), rig.code());

        rig.device.api.on("POST", verifyPath, ScriptedResponse{.status = 422, .body = "{}", .delay = 50ms});
        QTest::keyClicks(rig.code(), text("123456"));
        if (byButton) {
            // Qt moves the focus on from a widget that becomes disabled, as this button does while
            // the code is checked. This row therefore needs the screen to bring the focus back to
            // the code field, where with Enter it never left.
            rig.mainButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(rig.mainButton(), Qt::Key_Space);
        } else {
            QTest::keyClick(rig.code(), Qt::Key_Return);
        }
        QVERIFY(rig.screen()->flow().busy());
        QCOMPARE(QApplication::focusWidget(), rig.code());
        QTRY_VERIFY(!rig.screen()->flow().busy());
        QCOMPARE(QApplication::focusWidget(), rig.code());
        // Shows that the field takes typing at once, with the cursor at the end and nothing
        // selected: 123456 loses its 6 and gains a 7. Had the digits been selected, Backspace
        // would have removed them all and left just 7.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTest::keyClicks(QApplication::focusWidget(), text("7"));
        QCOMPARE(rig.code()->text(), text("123457"));
    }

    // The six dots show in the empty code field although it has the focus; a resend clears the
    // refused code, so that the dots show again for the new one.
    void codeHintShowsWithTheFocusAndAfterAResend()
    {
        ShellTimings timings = test::quickTimings();
        // Without a cooldown the resend button does not have to count down before it can be used.
        timings.otp.cooldownSeconds = 0;
        BackupRig rig(timings);
        QVERIFY(rig.activate());
        rig.reachCodeStep();
        QLineEdit* code = rig.code();
        QTRY_VERIFY(code->hasFocus());
        // Counts the pixels in the middle half of the field, both ways, that differ clearly from
        // its background. The background colour is taken near the left edge, away from the centred
        // text.
        const auto inkPixels = [code] {
            const QImage picture = code->grab().toImage();
            const QColor field = picture.pixelColor(4, code->height() / 2);
            int ink = 0;
            for (int y = code->height() / 4; y < code->height() * 3 / 4; ++y)
                for (int x = code->width() / 4; x < code->width() * 3 / 4; ++x) {
                    const QColor pixel = picture.pixelColor(x, y);
                    // The comparison binds before the addition to ink, so a pixel adds one or
                    // nothing. On a white field, a grey of 220 differs by 3 * 35 = 105 and counts,
                    // while a grey of 230 differs by 75 and does not.
                    ink += std::abs(pixel.red() - field.red()) + std::abs(pixel.green() - field.green()) +
                               std::abs(pixel.blue() - field.blue()) >
                           90;
                }
            return ink;
        };
        // More than the text cursor's one-pixel line.
        QVERIFY2(inkPixels() > code->height(), qPrintable(QString::number(inkPixels())));

        rig.device.api.on("POST", verifyPath, ScriptedResponse{422, "{}"});
        QTest::keyClicks(code, text("123456"));
        QTest::keyClick(code, Qt::Key_Return);
        QTRY_VERIFY(!rig.error().isEmpty());
        // The button opens again once the refused check is over; a click before that would be
        // lost.
        QTRY_VERIFY(rig.resend()->isEnabled());
        QTest::mouseClick(rig.resend(), Qt::LeftButton);
        QTRY_COMPARE(rig.device.api.requestsTo(startPath).size(), 2);
        QCOMPARE(code->text(), QString());
        QTRY_VERIFY(code->hasFocus());
        QVERIFY(inkPixels() > code->height());
    }

    void codeFieldTakesDigitsOnly()
    {
        BackupRig rig;
        rig.reachCodeStep();
        // Typed key by key, because a QLineEdit does not hold text from setText against its
        // validator. The letters, the space and the hyphen drop out and 1234 remains.
        QTest::keyClicks(rig.code(), text("12ab 3-4"));
        QCOMPARE(rig.code()->text(), text("1234"));
    }

    // The letter spacing follows the last digit too; the digits' ink still sits in the middle of the
    // field, as the digits are typed and for the placeholder.
    void codeDigitsSitInTheMiddle_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("placeholder") << QString();
        QTest::newRow("one digit") << text("4");
        // A narrow digit makes an offset caused by the spacing easier to tell from the digit's own
        // width.
        QTest::newRow("a narrow one") << text("1");
        QTest::newRow("four digits") << text("4821");
        QTest::newRow("six digits") << text("482193");
        QTest::newRow("six ones") << text("111111");
    }
    void codeDigitsSitInTheMiddle()
    {
        QFETCH(QString, typed);
        BackupRig rig;
        rig.reachCodeStep();
        QLineEdit* code = rig.code();
        code->setText(typed);
        // Without the focus: no text cursor in the picture, and the placeholder shows.
        code->clearFocus();
        QTRY_VERIFY(!code->hasFocus());
        const QImage picture = code->grab().toImage();
        // Three pixels below the top edge lies above the text, so this is the field's own colour
        // even with a digit in the middle.
        const QColor field = picture.pixelColor(code->width() / 2, 3);
        // Both start beyond the opposite end, so the first ink pixel sets them both. With no ink
        // at all, right stays below left and the check after the loops fails.
        int left = picture.width();
        int right = -1;
        // The middle half of the height leaves out the field's upper and lower edges, which would
        // otherwise count as ink.
        for (int y = code->height() / 4; y < code->height() * 3 / 4; ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                if (std::abs(pixel.red() - field.red()) + std::abs(pixel.green() - field.green()) +
                        std::abs(pixel.blue() - field.blue()) >
                    90) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        QVERIFY(right > left);
        // The last ink column is part of the ink, hence the added one. Ink from 90 to 109 in a
        // field 200 wide gives (90 + 109 + 1) / 2 = 100, exactly the middle.
        const double inkMiddle = (left + right + 1) / 2.0;
        QVERIFY2(std::abs(inkMiddle - code->width() / 2.0) <= 1.0,
                 qPrintable(QStringLiteral("ink %1..%2 in a field %3 wide").arg(left).arg(right).arg(code->width())));
    }

    void verifying_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<QString>("error"); // null: signed in and home
        const QString badCode = text("That code is invalid or expired. Request a new one.");
        QTest::newRow("signed in without membership")
            << text("123456") << ScriptedResponse{200, R"({"access_token":"otp-tok"})"} << QString();
        QTest::newRow("401") << text("123456") << ScriptedResponse{401, {}} << badCode;
        QTest::newRow("422") << text("123456") << ScriptedResponse{422, {}} << badCode;
        // A marker for the test to replace, as the real message can be made only once a rig
        // exists.
        QTest::newRow("403 two-factor") << text("123456") << ScriptedResponse{403, {}} << text("{two-factor}");
        QTest::newRow("404 no plan") << text("123456") << ScriptedResponse{404, {}}
                                     << text("Signed in, but this account has no active plan.");
        QTest::newRow("429") << text("123456") << ScriptedResponse{429, {}}
                             << text("Too many attempts. Please wait a minute and try again.");
        // The success scripted here must stay unused: an empty code that was sent would sign in
        // and fail the row.
        QTest::newRow("empty code") << text("") << ScriptedResponse{200, R"({"access_token":"otp-tok"})"}
                                    << text("Enter the code from your email.");
    }

    void verifying()
    {
        QFETCH(QString, typed);
        QFETCH(ScriptedResponse, answer);
        QFETCH(QString, error);
        BackupRig rig;
        // Named by the web origin of the deployment, which the rig sets.
        error.replace(text("{two-factor}"), twoFactorMessage());
        rig.reachCodeStep();
        rig.device.api.on("POST", verifyPath, answer);
        rig.code()->setText(typed);
        QTest::keyClick(rig.code(), Qt::Key_Return);

        if (error.isNull()) {
            // Home takes the place of the code screen, so Back cannot return to a code already
            // used. The extra parentheses keep the macro from splitting the list at its comma.
            QTRY_COMPARE(rig.history(), (QStringList{routes::login, routes::home}));
            QCOMPARE(rig.device.secret("sanctum_access_token"), std::optional(text("otp-tok")));
            return;
        }
        QTRY_COMPARE(rig.error(), error);
        QCOMPARE(rig.device.api.requestsTo(verifyPath).size(), typed.isEmpty() ? 0 : 1);
        // A refusal leaves the user on this screen, even for the account without a plan, whose
        // message says that the sign-in itself worked.
        QCOMPARE(rig.history(), (QStringList{routes::login, routes::backupLogin}));
        QVERIFY(!rig.code()->isReadOnly());
        QCOMPARE(rig.mainButton()->label(), text("Verify & sign in"));
        QVERIFY(!rig.mainButton()->isBusy());
    }

    void leavingWhileARequestRunsChangesNothing()
    {
        BackupRig rig;
        rig.device.api.on("POST", startPath, ScriptedResponse{.status = 200, .body = "{}", .delay = 100ms});
        rig.email()->setText(text("me@example.com"));
        QTest::mouseClick(rig.mainButton(), Qt::LeftButton);
        // Taken before leaving, as screen() is null afterwards. The QPointer turns null when the
        // flow is destroyed, which is how the test sees that the screen took its flow with it.
        QPointer<OtpSignIn> flow = &rig.screen()->flow();
        QVERIFY(rig.click("backButton"));
        QCOMPARE(rig.history(), QStringList{routes::login});
        QTRY_VERIFY(!flow);
        // The request reaches the API although the flow that sent it is gone, so there is a late
        // answer to be ignored.
        QTRY_COMPARE(rig.device.api.requestsTo(startPath).size(), 1);
        // The abandoned request answers meanwhile; nothing may come of its answer.
        QTest::qWait(150);
        // The wait of 150 ms outlasts the answer's delay of 100 ms, so a late change of screen or
        // a message would have shown by now.
        QCOMPARE(rig.history(), QStringList{routes::login});
        QVERIFY(rig.messages.messages.isEmpty());
    }
};

// Widgets need a QApplication, which this macro creates in a program that links Qt Widgets.
QTEST_MAIN(BackupLoginScreenTest)
#include "tst_backuploginscreen.moc"
