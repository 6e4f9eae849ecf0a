// The dialogs drawn as a white card in a margin of shadow: each stands centred over the window it
// belongs to, is exactly as large as its card (plus the shadow's room) and its card as high as what
// it holds, and goes on a click outside only where it says so.
#include "home/ConnectionLogDialog.h"
#include "pathfinder/PathfinderOfferDialog.h"
#include "settings/SettingsAlertDialog.h"
#include "shell/TrayHintDialog.h"
#include "widgets/CardDialog.h"
#include "widgets/ModernDialog.h"

#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>
#include <memory>

using namespace quindle;

namespace {

using MakeDialog = std::function<CardDialog*(QWidget* owner)>;

const QString longText = QStringLiteral(
    "If the VPN drops unexpectedly, all internet traffic is blocked until you reconnect, so nothing leaks "
    "outside the tunnel. Turn it off again in the settings whenever you like.");

// A card whose column can be given more lines while it is shown.
class GrowingCard : public CardDialog {
public:
    explicit GrowingCard(QWidget* owner)
        : CardDialog(owner, OutsideClick::ignored)
    {
        _column = setCardColumn(240, QMargins(16, 16, 16, 16));
        addLine();
    }
    void addLine() { _column->addWidget(new QLabel(QStringLiteral("A line of the card"), this)); }

private:
    QVBoxLayout* _column;
};

// Within a pixel: an odd width or height has no middle pixel.
bool centredOver(const QRect& inner, const QRect& outer)
{
    const QPoint offset = inner.center() - outer.center();
    return qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1;
}

} // namespace

Q_DECLARE_METATYPE(MakeDialog)

class CardDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void standsOverItsOwner_data()
    {
        QTest::addColumn<MakeDialog>("make");
        QTest::addColumn<bool>("closesOnClickOutside");
        QTest::addColumn<QSize>("fixedCard"); // empty: the card is as high as what it holds
        QTest::newRow("confirmation") << MakeDialog([](QWidget* owner) -> CardDialog* {
            return new ModernDialog(
                ModernDialogOptions{.title = QStringLiteral("Delete account"),
                                    .message = longText + QStringLiteral("\n\nThis cannot be undone."),
                                    .confirmLabel = QStringLiteral("Delete account")},
                owner);
        }) << true << QSize();
        QTest::newRow("settings question") << MakeDialog([](QWidget* owner) -> CardDialog* {
            return new SettingsAlertDialog(QStringLiteral("Enable kill switch"), longText, QStringLiteral("Cancel"),
                                           QStringLiteral("Enable"), owner);
        }) << true << QSize();
        QTest::newRow("tray hint") << MakeDialog([](QWidget* owner) -> CardDialog* {
            return new TrayHintDialog(owner);
        }) << false << QSize();
        QTest::newRow("finder offer") << MakeDialog([](QWidget* owner) -> CardDialog* {
            return new PathfinderOfferDialog(QStringLiteral("Can't connect?"), longText, QStringLiteral("Not now"),
                                             owner);
        }) << false << QSize();
        QTest::newRow("connection log") << MakeDialog([](QWidget* owner) -> CardDialog* {
            return new ConnectionLogDialog(QStringLiteral("[10:00] Initialization Sequence Completed"), owner);
        }) << true << QSize(ConnectionLogDialog::cardWidth, ConnectionLogDialog::cardHeight);
    }
    void standsOverItsOwner()
    {
        QFETCH(MakeDialog, make);
        QFETCH(bool, closesOnClickOutside);
        QFETCH(QSize, fixedCard);
        QWidget owner;
        owner.setGeometry(60, 40, 900, 700);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QPointer<CardDialog> dialog = make(&owner);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.data()));

        QVERIFY2(centredOver(dialog->geometry(), owner.geometry()),
                 qPrintable(QStringLiteral("at %1, %2").arg(dialog->x()).arg(dialog->y())));
        const int room = 2 * CardDialog::shadowRoom;
        QLayout* frame = dialog->layout();
        if (fixedCard.isValid()) {
            QCOMPARE(dialog->size(), fixedCard + QSize(room, room));
        } else {
            // Nothing in the card is stretched beyond what it needs at the width it has.
            QVERIFY(frame->hasHeightForWidth());
            QCOMPARE(dialog->height(), frame->totalHeightForWidth(dialog->width()));
        }

        QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
        if (closesOnClickOutside) {
            QTRY_VERIFY(!dialog || !dialog->isVisible());
            return;
        }
        // A click that closes a dialog does so within a turn or two; this one must not.
        QTest::qWait(50);
        QVERIFY(dialog->isVisible());
        QTest::keyClick(dialog.data(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
    }

    void staysCentredAsItGrows_data()
    {
        QTest::addColumn<bool>("owned");
        QTest::newRow("over its owner") << true;
        QTest::newRow("over the screen") << false;
    }
    void staysCentredAsItGrows()
    {
        QFETCH(bool, owned);
        QWidget owner;
        owner.setGeometry(60, 40, 900, 700);
        owner.show();
        auto dialog = std::make_unique<GrowingCard>(owned ? &owner : nullptr);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QRect area = owned ? owner.geometry() : dialog->screen()->availableGeometry();
        QVERIFY(centredOver(dialog->geometry(), area));

        const int before = dialog->height();
        for (int i = 0; i < 6; ++i)
            dialog->addLine();
        QTRY_VERIFY(dialog->height() > before);
        QTRY_VERIFY(centredOver(dialog->geometry(), area));
        QCOMPARE(dialog->width(), 240 + 2 * CardDialog::shadowRoom);
    }
};

QTEST_MAIN(CardDialogsTest)
#include "tst_carddialogs.moc"
