// The frameless application window as Windows sees it, on Qt's Windows platform with a real window:
// what the system's hit test answers over the caption strip, its buttons, the edges and the content,
// and the caption buttons pressed through the window's own mouse messages, checked against the
// window's state as the system keeps it (IsZoomed, IsIconic, its rectangle).

#include "core/ProviderContainer.h"
#include "navigation/Navigator.h"
#include "shell/AppWindow.h"
#include "shell/CaptionStrip.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <windows.h>

using namespace quindle;

namespace {

struct Frame {
    ProviderContainer container;
    AppWindow window{new Navigator(RouteTable{}, container)};

    HWND hwnd() const { return reinterpret_cast<HWND>(window.winId()); }

    // A point of the window's content in the window's physical pixels (the client area is the whole
    // window: there is no system frame).
    QPoint physical(QPoint logical) const { return logical * window.devicePixelRatio(); }

    long hitTest(QPoint logical) const
    {
        RECT box;
        GetWindowRect(hwnd(), &box);
        const QPoint at = physical(logical) + QPoint(box.left, box.top);
        return long(SendMessageW(hwnd(), WM_NCHITTEST, 0, MAKELPARAM(at.x(), at.y())));
    }

    // A left click as the system delivers one, press and release at the same place; done when the
    // button has taken it.
    bool click(QToolButton* button) const
    {
        QSignalSpy clicked(button, &QToolButton::clicked);
        const QPoint at = physical(button->mapTo(&window, button->rect().center()));
        const LPARAM where = MAKELPARAM(at.x(), at.y());
        PostMessageW(hwnd(), WM_MOUSEMOVE, 0, where);
        PostMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, where);
        PostMessageW(hwnd(), WM_LBUTTONUP, 0, where);
        return clicked.wait() || clicked.count() == 1;
    }

    QRect systemRect() const
    {
        RECT box;
        GetWindowRect(hwnd(), &box);
        return QRect(QPoint(box.left, box.top), QPoint(box.right - 1, box.bottom - 1));
    }

    // Maximised as a person sees it: zoomed, or covering its screen. Qt counts a frameless window
    // that covers its screen as full screen as well as maximised, and one that comes back from
    // minimised that way covers the screen without the system's zoomed flag.
    bool coversScreen() const
    {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& screen = monitor.rcMonitor;
        return IsZoomed(hwnd()) ||
               systemRect() == QRect(QPoint(screen.left, screen.top), QPoint(screen.right - 1, screen.bottom - 1));
    }

    // The state the system keeps and the one Qt keeps agree (a minimised window that was maximised
    // keeps that in Qt's state, to come back to).
    bool settled() const
    {
        const bool iconic = IsIconic(hwnd());
        return iconic == window.isMinimized() && (iconic || coversScreen() == window.isMaximized()) &&
               bool(IsWindowVisible(hwnd())) == window.isVisible();
    }

    void shownAtStart()
    {
        window.applyStartGeometry();
        window.show();
    }
};

} // namespace

class WindowsFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("windows")); }

    void hitTest_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<long>("answer");
        // The window at its start size, 900 x 700; the caption strip is the top 32 pixels, its
        // buttons the last 3 x 46 of it.
        QTest::newRow("caption drag area") << QPoint(300, 16) << long(HTCLIENT);
        QTest::newRow("caption title") << QPoint(30, 16) << long(HTCLIENT);
        QTest::newRow("minimise button") << QPoint(785, 16) << long(HTCLIENT);
        QTest::newRow("maximise button") << QPoint(831, 16) << long(HTCLIENT);
        QTest::newRow("close button") << QPoint(877, 16) << long(HTCLIENT);
        QTest::newRow("close button's corner") << QPoint(898, 1) << long(HTCLIENT);
        QTest::newRow("left edge") << QPoint(2, 350) << long(HTCLIENT);
        QTest::newRow("top-left corner") << QPoint(1, 1) << long(HTCLIENT);
        QTest::newRow("bottom edge") << QPoint(450, 698) << long(HTCLIENT);
        QTest::newRow("bottom-right corner") << QPoint(899, 699) << long(HTCLIENT);
        QTest::newRow("content") << QPoint(450, 350) << long(HTCLIENT);
        QTest::newRow("just outside the right edge") << QPoint(901, 350) << long(HTNOWHERE);
    }
    void hitTest()
    {
        QFETCH(QPoint, point);
        QFETCH(long, answer);
        Frame frame;
        frame.shownAtStart();
        QVERIFY(QTest::qWaitForWindowExposed(&frame.window));
        const QPoint corner = frame.physical(QPoint(900, 700));
        QCOMPARE(frame.systemRect().size(), QSize(corner.x(), corner.y()));
        // No part of the system's frame or title bar: the caption strip and the edges are the
        // window's own content, whose presses Qt hands to the strip and the edge resizer.
        const LONG style = GetWindowLongW(frame.hwnd(), GWL_STYLE);
        QCOMPARE(style & (WS_CAPTION | WS_THICKFRAME | WS_POPUP), LONG(WS_POPUP));
        // What the taskbar button and Win+arrow keys look for before they minimise or maximise.
        QCOMPARE(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
                 LONG(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
        QCOMPARE(frame.hitTest(point), answer);
    }

    // Each row: the steps in order, then the window as the system shows it at the end. A step is a
    // press on a caption button ("minimise", "maximise", "close"), a change the system makes
    // ("system restore", "system maximise", "system minimise": as from the taskbar or the keyboard),
    // or the shell's "start geometry".
    void windowState_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<bool>("iconic");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("maximiseTip");
        QTest::addColumn<bool>("atStartRect");
        const QString maximise = QStringLiteral("Maximise");
        const QString restore = QStringLiteral("Restore");
        auto steps = [](const char* list) { return QString::fromLatin1(list).split(QStringLiteral(", ")); };
        QTest::newRow("maximise") << steps("maximise") << true << false << true << restore << false;
        QTest::newRow("maximise, then restore with the same button")
            << steps("maximise, maximise") << false << false << true << maximise << true;
        QTest::newRow("maximised, restored by the system")
            << steps("maximise, system restore") << false << false << true << maximise << true;
        QTest::newRow("maximised by the system, restored with the button")
            << steps("system maximise, maximise") << false << false << true << maximise << true;
        QTest::newRow("minimise") << steps("minimise") << false << true << true << maximise << false;
        QTest::newRow("minimised, restored by the system")
            << steps("minimise, system restore") << false << false << true << maximise << true;
        QTest::newRow("maximised, minimised, restored: maximised again")
            << steps("maximise, minimise, system restore") << true << false << true << restore << false;
        QTest::newRow("maximised, minimised, restored, restored with the button")
            << steps("maximise, minimise, system restore, maximise") << false << false << true << maximise << true;
        QTest::newRow("left maximised by the system, start geometry")
            << steps("system maximise, start geometry") << false << false << true << maximise << true;
        QTest::newRow("left minimised by the system, start geometry")
            << steps("system minimise, start geometry") << false << false << true << maximise << true;
        QTest::newRow("close") << steps("close") << false << false << false << maximise << true;
    }
    void windowState()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, maximised);
        QFETCH(bool, iconic);
        QFETCH(bool, visible);
        QFETCH(QString, maximiseTip);
        QFETCH(bool, atStartRect);
        Frame frame;
        frame.shownAtStart();
        QVERIFY(QTest::qWaitForWindowExposed(&frame.window));
        const QRect start = frame.systemRect();
        CaptionStrip* caption = frame.window.caption();
        bool settled = true;
        for (const QString& step : steps) {
            if (step == u"minimise")
                QVERIFY(frame.click(caption->minimiseButton()));
            else if (step == u"maximise")
                QVERIFY(frame.click(caption->maximiseButton()));
            else if (step == u"close")
                QVERIFY(frame.click(caption->closeButton()));
            else if (step == u"system restore")
                ShowWindow(frame.hwnd(), SW_RESTORE);
            else if (step == u"system maximise")
                ShowWindow(frame.hwnd(), SW_MAXIMIZE);
            else if (step == u"system minimise")
                ShowWindow(frame.hwnd(), SW_MINIMIZE);
            else if (step == u"start geometry")
                frame.window.applyStartGeometry();
            else
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            settled = QTest::qWaitFor([&frame] { return frame.settled(); });
        }
        // Qt takes a frameless window that covers its screen for full screen as well as maximised.
        // Brought back from minimised by the system, it is only that to Qt, and Qt's way out of
        // full screen then leaves its state maximised: the window is back at its normal size while
        // the caption still offers "Restore", and the next press does nothing to the window.
        QEXPECT_FAIL("maximised, minimised, restored, restored with the button",
                     "Qt keeps the state of a frameless window restored from minimised at maximised", Abort);
        QVERIFY(settled);
        QCOMPARE(!IsIconic(frame.hwnd()) && frame.coversScreen(), maximised);
        QCOMPARE(bool(IsIconic(frame.hwnd())), iconic);
        QCOMPARE(bool(IsWindowVisible(frame.hwnd())), visible);
        QCOMPARE(caption->maximiseButton()->toolTip(), maximiseTip);
        if (atStartRect)
            QCOMPARE(frame.systemRect(), start);
        else if (maximised)
            QVERIFY(frame.systemRect().contains(start));
    }
};

QTEST_MAIN(WindowsFrameTest)
#include "tst_windowsframe.moc"
