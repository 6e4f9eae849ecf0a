// The taskbar overlay on Qt's Windows platform, which initialises COM on the GUI thread, with a real
// top-level window: the overlay gets the system's taskbar list and every set and clear goes through
// SetOverlayIcon. What the system answered and what the overlay then believes are checked; whether
// the picture shows on the button is the taskbar's business and cannot be seen from here.

#include "indicators/TaskbarOverlay.h"
#include "indicators/TrayPresentation.h"
#include "indicators/win/WindowsTaskbarOverlay.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <windows.h>

using namespace quindle;

namespace {
std::unique_ptr<WindowsTaskbarOverlay> overlayFor(QWidget& window)
{
    std::unique_ptr<TaskbarOverlay> made = makeTaskbarOverlay(&window);
    auto* overlay = dynamic_cast<WindowsTaskbarOverlay*>(made.get());
    if (!overlay)
        return {};
    made.release();
    return std::unique_ptr<WindowsTaskbarOverlay>(overlay);
}
} // namespace

class WindowsTaskbarNativeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("windows")); }

    void taskbarListIsMade()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto overlay = overlayFor(window);
        QVERIFY(overlay);
        QVERIFY(overlay->hasTaskbarList());
        QCOMPARE(overlay->lastResult(), S_OK);
        QVERIFY(!overlay->overlayShown());
    }

    // Each row: the calls in order ("set", "clear"), then whether an overlay is on the button.
    void setAndClear_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("shown");
        QTest::newRow("set") << QStringList{QStringLiteral("set")} << true;
        QTest::newRow("set, clear") << QStringList{QStringLiteral("set"), QStringLiteral("clear")} << false;
        QTest::newRow("clear before any set") << QStringList{QStringLiteral("clear")} << false;
        QTest::newRow("set twice") << QStringList{QStringLiteral("set"), QStringLiteral("set")} << true;
        QTest::newRow("set, clear, set") << QStringList{QStringLiteral("set"), QStringLiteral("clear"),
                                                        QStringLiteral("set")}
                                         << true;
        QTest::newRow("cleared twice") << QStringList{QStringLiteral("set"), QStringLiteral("clear"),
                                                      QStringLiteral("clear")}
                                       << false;
    }

    void setAndClear()
    {
        QFETCH(QStringList, calls);
        QFETCH(bool, shown);
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto overlay = overlayFor(window);
        QVERIFY(overlay && overlay->hasTaskbarList());
        for (const QString& call : calls) {
            if (call == u"set")
                overlay->set(tray::assets::connectedOverlay, QStringLiteral("Connected to Zürich"));
            else
                overlay->clear();
            QCOMPARE(overlay->lastResult(), S_OK);
        }
        QCOMPARE(overlay->overlayShown(), shown);
    }

    // The shell takes the window down before the overlay at quit: the button is gone with it, and
    // no call reaches the system with a window handle that no longer exists.
    void windowGoneFirst()
    {
        auto window = std::make_unique<QWidget>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const auto overlay = overlayFor(*window);
        QVERIFY(overlay && overlay->hasTaskbarList());
        overlay->set(tray::assets::connectedOverlay, QStringLiteral("Connected"));
        QVERIFY(overlay->overlayShown());
        window.reset();
        QVERIFY(!overlay->overlayShown());
        overlay->set(tray::assets::connectedOverlay, QStringLiteral("Connected"));
        overlay->clear();
        QVERIFY(!overlay->overlayShown());
    }
};

QTEST_MAIN(WindowsTaskbarNativeTest)
#include "tst_windowstaskbarnative.moc"
