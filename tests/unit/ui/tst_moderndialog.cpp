/*
 * Exercises ModernDialog: how each way of closing it maps to a result, how it behaves while its
 * confirm action runs or fails, and how it shows its texts. Asked starts ModernDialog::ask on a
 * parent window and stores the outcome, while Action stands behind the confirm button and counts
 * its runs. Tests click or close the dialog, wait for Asked::done, then compare the result with
 * the counts. The result is true for confirmed, false for cancelled and empty for dismissed, so
 * done has to be read before an empty result means anything.
 */
#include "TestSupport.h"
#include "core/Async.h"
#include "core/Failure.h"
#include "theme/AppTheme.h"
#include "widgets/ModernDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <cmath>

using namespace quindle;
using namespace std::chrono_literals;

namespace {

// The action behind the confirm button; counts its runs and can take a while or fail.
struct Action {
    std::chrono::milliseconds takes{0};
    bool fails = false;
    int runs = 0;
    int finished = 0;

    // The lambda is a coroutine and reaches the captured pointer through its closure even after
    // the wait. Both the std::function holding it and this Action must therefore live until the
    // task has ended.
    std::function<QCoro::Task<>()> callable()
    {
        return [this]() -> QCoro::Task<> {
            ++runs;
            co_await sleepFor(takes);
            // Counted before the throw, so a failing run raises finished as well as runs.
            ++finished;
            if (fails)
                throw Failure(QStringLiteral("Deletion failed"));
        };
    }
};

ModernDialogOptions options(Action& action)
{
    return ModernDialogOptions{.title = QStringLiteral("Delete account?"),
                               .message = QStringLiteral("This cannot be undone.\nAll data goes."),
                               .confirmLabel = QStringLiteral("Delete"),
                               .onConfirm = action.callable()};
}

QPushButton* button(QWidget* dialog, const char* name)
{
    return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Opens a dialog through ask() and keeps the pending result.
struct Asked {
    explicit Asked(Action& action)
    {
        parent->resize(600, 400);
        parent->show();
        // The returned task is dropped on purpose: a QCoro task starts at once and carries on
        // without its handle, so run() proceeds up to its first wait and resumes when the dialog
        // is answered.
        run(options(action));
        // When this fails, the macro returns from the constructor and dialog stays null.
        QTRY_VERIFY(parent->findChild<ModernDialog*>() && parent->findChild<ModernDialog*>()->isVisible());
        dialog = parent->findChild<ModernDialog*>();
    }
    // Writes into this object after the wait, so an Asked has to outlive the pending question;
    // tests wait for done before leaving. The options are taken by value because the caller's
    // temporary is gone by then.
    QCoro::Task<> run(ModernDialogOptions o)
    {
        result = co_await ModernDialog::ask(parent.get(), std::move(o));
        done = true;
    }
    // Held by pointer so that a test can destroy the parent while the question is still open.
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    ModernDialog* dialog = nullptr;
    std::optional<bool> result;
    bool done = false;
};

} // namespace

class ModernDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void closesWithoutTheAction_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QVariant>("result"); // invalid: nothing
        QTest::newRow("cancel button") << QStringLiteral("cancel") << QVariant(false);
        QTest::newRow("Escape") << QStringLiteral("escape") << QVariant();
        QTest::newRow("window closed") << QStringLiteral("close") << QVariant();
        QTest::newRow("click outside") << QStringLiteral("outside") << QVariant();
    }
    void closesWithoutTheAction()
    {
        QFETCH(QString, how);
        QFETCH(QVariant, result);
        Action action;
        Asked asked(action);
        // The click outside is sent to the parent's window near its top left corner, whereas the
        // other ways act on the dialog or its button.
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(button(asked.dialog, "dialogCancel"), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(asked.dialog, Qt::Key_Escape);
        else if (how == QLatin1String("outside"))
            QTest::mouseClick(asked.parent->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
        else
            asked.dialog->close();
        QTRY_VERIFY(asked.done);
        QCOMPARE(asked.result.has_value(), result.isValid());
        // An empty optional must not be dereferenced, so the value is compared just for the row
        // that expects one.
        if (result.isValid())
            QCOMPARE(*asked.result, result.toBool());
        QCOMPARE(action.runs, 0);
    }

    void slowActionKeepsTheDialogOpenThenConfirms()
    {
        Action action{.takes = 600ms};
        Asked asked(action);
        QPushButton* confirm = button(asked.dialog, "dialogConfirm");
        QTest::mouseClick(confirm, Qt::LeftButton);
        // No waiting here: the action has to start within the click itself.
        QCOMPARE(action.runs, 1);
        // Well inside the action's 600 ms: the dialog waits for it.
        QTest::qWait(50);
        QVERIFY(asked.dialog->isVisible() && !asked.done);
        // The confirm button stays enabled while the action runs, so it is the dialog, not a
        // disabled button, that has to ignore the second press.
        QVERIFY(asked.dialog->isConfirming() && confirm->isEnabled());
        // A second press while the action runs is ignored.
        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_VERIFY(asked.done);
        QCOMPARE(asked.result, std::optional(true));
        QCOMPARE(action.runs, 1);
    }

    void failingActionKeepsTheDialogOpen()
    {
        Action action{.takes = 10ms, .fails = true};
        Asked asked(action);
        QTest::mouseClick(button(asked.dialog, "dialogConfirm"), Qt::LeftButton);
        QTRY_COMPARE(action.finished, 1);
        // The action raises finished before it throws, so the dialog may not have handled the
        // failure yet and needs a wait of its own.
        QTRY_VERIFY(!asked.dialog->isConfirming());
        // A failed action leaves the dialog open: it has not closed a turn later.
        QTest::qWait(20);
        QVERIFY(asked.dialog->isVisible() && !asked.done);
        // It can be tried again, and cancelled.
        action.fails = false;
        // The callable reads fails through its pointer to action, so this second run succeeds.
        // With the failed one that makes two runs.
        QTest::mouseClick(button(asked.dialog, "dialogConfirm"), Qt::LeftButton);
        QTRY_VERIFY(asked.done);
        QCOMPARE(asked.result, std::optional(true));
        QCOMPARE(action.runs, 2);
    }

    void cancelWhileTheActionRunsGivesFalse()
    {
        Action action{.takes = 100ms};
        Asked asked(action);
        QTest::mouseClick(button(asked.dialog, "dialogConfirm"), Qt::LeftButton);
        QTest::mouseClick(button(asked.dialog, "dialogCancel"), Qt::LeftButton);
        QTRY_VERIFY(asked.done);
        QCOMPARE(asked.result, std::optional(false));
        // Cancelling answers at once but does not stop the action, which still runs to its end.
        // Waiting for it also keeps the local action alive until the coroutine has last touched
        // it.
        QTRY_COMPARE(action.finished, 1);
    }

    void destroyedWithItsParentGivesNothing()
    {
        Action action;
        Asked asked(action);
        // The dialog is a child of the parent and dies with it, so asked.dialog must not be used
        // after this. The open question still has to end, with an empty result.
        asked.parent.reset();
        QTRY_VERIFY(asked.done);
        QCOMPARE(asked.result, std::nullopt);
    }

    void showsItsTexts()
    {
        Action action;
        ModernDialog dialog(options(action));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Delete account?"));
        const QLabel* message = dialog.findChild<QLabel*>(QStringLiteral("dialogMessage"));
        QCOMPARE(message->accessibleName(), QStringLiteral("This cannot be undone.\nAll data goes."));
        QCOMPARE(message->text(), QStringLiteral("This cannot be undone.\nAll data goes."));
        // The line break stays one: two lines however wide the dialog.
        const qreal pitch = AppTheme::mediumBody().linePitch();
        // Nothing wraps at 2000 px, so the height tells how many lines the text itself has. With a
        // pitch of 20, say, 30 to 50 passes, while one line (20) or three (60) does not.
        QVERIFY2(std::abs(message->heightForWidth(2000) - 2 * pitch) <= pitch / 2,
                 qPrintable(QString::number(message->heightForWidth(2000))));
        QCOMPARE(button(&dialog, "dialogCancel")->text(), QStringLiteral("Cancel"));
        QCOMPARE(button(&dialog, "dialogConfirm")->text(), QStringLiteral("Delete"));
    }

    // The message is text, never markup, whatever it contains.
    void messageIsNotMarkup()
    {
        Action action;
        ModernDialogOptions o = options(action);
        o.message = QStringLiteral("<b>a</b> & b");
        ModernDialog dialog(std::move(o));
        const QLabel* message = dialog.findChild<QLabel*>(QStringLiteral("dialogMessage"));
        // A QLabel left on its default format guesses whether a text is rich, and this one would
        // be taken for markup.
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(message->text(), QStringLiteral("<b>a</b> & b"));
    }
};

QTEST_MAIN(ModernDialogTest)
#include "tst_moderndialog.moc"
