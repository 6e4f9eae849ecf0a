/*
 * Checks the offer dialog's question: its texts, the answer that each way out gives, and that
 * clicks beside it do not close it. ask() starts the dialog's coroutine and stores its outcome in
 * `answer`, then sets `answered`. The tests act on the dialog found through current() and wait for
 * `answered` before they look at the answer.
 */
#include "PathfinderRig.h"
#include "pathfinder/PathfinderOfferDialog.h"
#include "pathfinder/TintedBadge.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

using namespace quindle;
using namespace Qt::StringLiterals;
using test::child;

namespace {

const QString title = u"Find a protocol that works"_s;
const QString body = u"Quindle Pathfinder tests each protocol on your location and connects you on the first one "
                     u"that works — great where the usual ones are blocked. Takes about a minute."_s;
const QString dismissLabel = u"Maybe later"_s;

} // namespace

class PathfinderOfferTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> host;
    // Tells a real "no" from no answer yet, since `answer` is false in both cases.
    bool answered = false;
    bool answer = false;

    QCoro::Task<> ask()
    {
        // Returns to the test while the dialog waits; the two assignments run once it is answered
        // or destroyed. `answer` comes first, so that it is valid when `answered` is seen.
        answer = co_await PathfinderOfferDialog::ask(host.get(), title, body, dismissLabel);
        answered = true;
    }

private Q_SLOTS:
    void init()
    {
        host = test::makeHostWindow();
        answered = false;
        answer = false;
    }
    void cleanup()
    {
        // Ends a dialog that is still open, as after clickOutsideKeepsItOpen(), by destroying its
        // parent. The wait keeps the coroutine from writing into the next test's fields. A test
        // here must therefore have called ask().
        host.reset();
        QTRY_VERIFY(answered);
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::newRow("Find my protocol") << u"accept"_s << true;
        // Return stands for the accepting button, so a press of the key alone says yes.
        QTest::newRow("Enter") << u"enter"_s << true;
        QTest::newRow("dismiss button") << u"dismiss"_s << false;
        QTest::newRow("Escape") << u"escape"_s << false;
        QTest::newRow("window closed") << u"close"_s << false;
        // Losing the owner counts as a refusal; the waiting caller still gets its answer rather
        // than being left hanging.
        QTest::newRow("owner destroyed") << u"owner"_s << false;
    }
    void outcomes()
    {
        QFETCH(QString, how);
        QFETCH(bool, answer);
        ask();
        QPointer<PathfinderOfferDialog> dialog = PathfinderOfferDialog::current();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->parentWidget(), host.get());
        QCOMPARE(child<QLabel>(dialog, "offerTitle")->text(), title);
        QCOMPARE(child<QLabel>(dialog, "offerBody")->text(), body);
        QCOMPARE(child<QPushButton>(dialog, "offerAcceptButton")->text(), u"Find my protocol"_s);
        QCOMPARE(child<QPushButton>(dialog, "offerDismissButton")->text(), dismissLabel);
        QVERIFY(child<TintedBadge>(dialog, "offerBadge")->icon() == Icon::explore);
        if (how == QLatin1String("accept"))
            test::saveDialogScreenshot(dialog, u"pathfinder-offer.png"_s);

        if (how == QLatin1String("accept"))
            QTest::mouseClick(child<QPushButton>(dialog, "offerAcceptButton"), Qt::LeftButton);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(dialog, Qt::Key_Return);
        else if (how == QLatin1String("dismiss"))
            QTest::mouseClick(child<QPushButton>(dialog, "offerDismissButton"), Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            dialog->close();
        else
            host.reset();

        // The dialog may be gone with its owner or hidden until its deletion; both count as
        // closed.
        QVERIFY(!dialog || !dialog->isVisible());
        QVERIFY(!PathfinderOfferDialog::current());
        QTRY_VERIFY(answered);
        // The fetched column has the same name as the field and hides it, so the field needs
        // `this->`.
        QCOMPARE(this->answer, answer);
        // The dialog does not outlive its answer.
        QTRY_VERIFY(!dialog);
    }

    void clickOutsideKeepsItOpen()
    {
        ask();
        PathfinderOfferDialog* dialog = PathfinderOfferDialog::current();
        QVERIFY(dialog);
        // Goes through the native window, so the modal blocking applies as it would to a user's
        // click.
        QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
        // A click that closes the offer does so within a turn or two; this one must not.
        QTest::qWait(50);
        QVERIFY(dialog->isVisible());
        QVERIFY(!answered);
    }
};

QTEST_MAIN(PathfinderOfferTest)
#include "tst_pathfinderoffer.moc"
