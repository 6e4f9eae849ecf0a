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
#include <memory>
#endif

using namespace quindle;

#ifdef QUINDLE_HAVE_XCB
namespace {
// A client of its own that owns `prefix`<screen> while it lives, as a desktop's program would; with
// `nameOnRoot`, it also names itself on the root window, as a freedesktop.org window manager does.
class FakeDesktopClient {
public:
    explicit FakeDesktopClient(const char* prefix, bool nameOnRoot = false)
    {
        int screenNumber = 0;
        _connection = xcb_connect(nullptr, &screenNumber);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(_connection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        _root = screens.data->root;
        const xcb_window_t window = xcb_generate_id(_connection);
        xcb_create_window(_connection, XCB_COPY_FROM_PARENT, window, _root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(_connection, window, _atom(prefix + QByteArray::number(screenNumber)),
                                XCB_CURRENT_TIME);
        if (nameOnRoot) {
            _check = _atom(QByteArrayLiteral("_NET_SUPPORTING_WM_CHECK"));
            xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, _root, _check, XCB_ATOM_WINDOW, 32, 1, &window);
        }
        roundTrip();
    }
    ~FakeDesktopClient()
    {
        // The root window's properties outlive the client that set them.
        if (_check != XCB_ATOM_NONE) {
            xcb_delete_property(_connection, _root, _check);
            roundTrip();
        }
        xcb_disconnect(_connection);
    }
    FakeDesktopClient(const FakeDesktopClient&) = delete;
    FakeDesktopClient& operator=(const FakeDesktopClient&) = delete;

private:
    xcb_atom_t _atom(const QByteArray& name) const
    {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(_connection, xcb_intern_atom(_connection, 0, name.size(), name.constData()), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // The server has done what was asked before anyone asks it.
    void roundTrip() { std::free(xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), nullptr)); }

    xcb_connection_t* _connection;
    xcb_window_t _root = XCB_NONE;
    xcb_atom_t _check = XCB_ATOM_NONE;
};
} // namespace
#endif

class PopupSurfaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        setWindowsCanBeTranslucent(std::nullopt);
        setMinimisedWindowsCanComeBack(std::nullopt);
    }

    // A compositing manager is whoever owns _NET_WM_CM_S<screen>, a window manager WM_S<screen>, a
    // tray _NET_SYSTEM_TRAY_S<screen>; here a second client plays each.
    void desktopIsAskedOfTheXServer()
    {
#ifdef QUINDLE_HAVE_XCB
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
        QVERIFY2(!windowsCanBeTranslucent(), "a bare X server composites nothing");
        QVERIFY2(!minimisedWindowsCanComeBack(), "a bare X server minimises nothing");
        {
            FakeDesktopClient compositor("_NET_WM_CM_S");
            QVERIFY(windowsCanBeTranslucent());
            QVERIFY(!minimisedWindowsCanComeBack());
        }
        // The compositor gone, the selection has no owner again.
        QTRY_VERIFY(!windowsCanBeTranslucent());
        {
            // A bare window manager: minimised windows have nowhere to be found again but the tray.
            FakeDesktopClient windowManager("WM_S");
            QVERIFY(!minimisedWindowsCanComeBack());
            FakeDesktopClient tray("_NET_SYSTEM_TRAY_S");
            QVERIFY(minimisedWindowsCanComeBack());
            QVERIFY(!windowsCanBeTranslucent());
        }
        QTRY_VERIFY(!minimisedWindowsCanComeBack());
        {
            FakeDesktopClient windowManager("WM_S", true);
            QVERIFY(minimisedWindowsCanComeBack());
        }
        QTRY_VERIFY(!minimisedWindowsCanComeBack());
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
            popup = std::make_unique<ModernDialog>(ModernDialogOptions{.title = QStringLiteral("Log out?"),
                                                                       .message = QStringLiteral("Sure?"),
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
