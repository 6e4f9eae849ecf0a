// Popups over a desktop without a compositor: the X server is asked whether one runs, and where none
// does, each popup is opaque and cut to its card instead of standing in a black margin.
#include "widgets/ModernDialog.h"
#include "widgets/PopupSurface.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>

#ifdef QUINDLE_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

using namespace quindle;

class PopupSurfaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { setWindowsCanBeTranslucent(std::nullopt); }

    // A compositing manager is whoever owns _NET_WM_CM_S0; here a second client plays one.
    void compositorIsAskedOfTheXServer()
    {
#ifdef QUINDLE_HAVE_XCB
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        int screenNumber = 0;
        xcb_connection_t* compositor = xcb_connect(nullptr, &screenNumber);
        QVERIFY(!xcb_connection_has_error(compositor));
        QVERIFY2(!windowsCanBeTranslucent(), "a bare X server composites nothing");

        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            compositor, xcb_intern_atom(compositor, 0, name.size(), name.constData()), nullptr);
        QVERIFY(atom);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(compositor));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        const xcb_window_t window = xcb_generate_id(compositor);
        xcb_create_window(compositor, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(compositor, window, atom->atom, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(compositor, xcb_get_input_focus(compositor), nullptr));
        QVERIFY(windowsCanBeTranslucent());

        // The compositor gone, the selection has no owner again.
        xcb_disconnect(compositor);
        std::free(atom);
        QTRY_VERIFY(!windowsCanBeTranslucent());
#else
        QSKIP("No X11 on this platform");
#endif
    }

    void opaquePopupIsCutToItsCard_data()
    {
        QTest::addColumn<bool>("composited");
        QTest::addColumn<bool>("menu");
        QTest::newRow("dialog, composited") << true << false;
        QTest::newRow("dialog, no compositor") << false << false;
        QTest::newRow("drop-down, composited") << true << true;
        QTest::newRow("drop-down, no compositor") << false << true;
    }
    void opaquePopupIsCutToItsCard()
    {
        QFETCH(bool, composited);
        QFETCH(bool, menu);
        setWindowsCanBeTranslucent(composited);
        QWidget owner;
        owner.resize(900, 700);
        owner.show();
        std::unique_ptr<QWidget> popup;
        // The dialog's card sits 14 px in, for its shadow, with corners of 16 px; the menu's fills it.
        int inset = 14;
        if (menu) {
            auto* dropDown = new QMenu;
            dropDown->addAction(QStringLiteral("OpenVPN (UDP)"));
            dropDown->addAction(QStringLiteral("OpenVPN (TCP)"));
            makeTranslucentPopup(dropDown, roundedCardInset(0, 12));
            popup.reset(dropDown);
            inset = 0;
        } else {
            popup = std::make_unique<ModernDialog>(
                ModernDialogOptions{.title = QStringLiteral("Log out?"), .message = QStringLiteral("Sure?"),
                                    .confirmLabel = QStringLiteral("Log out")},
                &owner);
        }
        popup->show();
        QVERIFY(QTest::qWaitForWindowExposed(popup.get()));

        QCOMPARE(popup->testAttribute(Qt::WA_TranslucentBackground), composited);
        const QRegion mask = popup->mask();
        if (composited) {
            QVERIFY(mask.isEmpty());
            return;
        }
        const QRect window = popup->rect();
        QVERIFY(mask.contains(window.center()));
        // Not the shadow's margin, not the card's rounded corner; the card's edge itself.
        QVERIFY(!mask.contains(QPoint(0, 0)));
        QVERIFY(!mask.contains(QPoint(inset + 1, inset + 1)));
        QVERIFY(!mask.contains(QPoint(window.right() - inset - 1, window.bottom() - inset - 1)));
        QVERIFY(mask.contains(QPoint(inset + 1, window.center().y())));
        if (inset > 0)
            QVERIFY(!mask.contains(QPoint(inset - 2, window.center().y())));
        // It follows the popup's size.
        popup->resize(popup->width() + 40, popup->height() + 30);
        QTRY_VERIFY(popup->mask().contains(QPoint(popup->width() - inset - 2, popup->height() / 2)));
    }
};

QTEST_MAIN(PopupSurfaceTest)
#include "tst_popupsurface.moc"
