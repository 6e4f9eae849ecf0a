// The Windows taskbar overlay as the tests' platform sees it. Qt's offscreen platform, unlike its
// Windows one, initialises no COM, so the system's taskbar list cannot be had here: an overlay
// without one must be chosen all the same and then do nothing, harmlessly, in any order of calls and
// after its window is gone.

#include "indicators/TaskbarOverlay.h"
#include "indicators/TrayPresentation.h"
#include "indicators/win/WindowsTaskbarOverlay.h"
#include "theme/Fonts.h"

#include <QIcon>
#include <QTest>
#include <QWidget>

#include <windows.h>

using namespace quindle;

class WindowsTaskbarOverlayTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The picture the overlay hands the taskbar is in the Windows build, at the taskbar's size.
    void overlayPictureIsThere()
    {
        initAssets();
        QCOMPARE(QIcon(tray::assetResource(tray::assets::connectedOverlay)).pixmap(16, 16).size(), QSize(16, 16));
    }

    void withoutTaskbarEveryCallIsHarmless()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const std::unique_ptr<TaskbarOverlay> overlay = makeTaskbarOverlay(&window);
        const auto* windows = dynamic_cast<WindowsTaskbarOverlay*>(overlay.get());
        QVERIFY(windows);
        QVERIFY(!windows->hasTaskbarList());
        QCOMPARE(windows->lastResult(), CO_E_NOTINITIALIZED);
        overlay->clear();
        overlay->set(tray::assets::connectedOverlay, QStringLiteral("Connected to Amsterdam"));
        overlay->set(tray::assets::connectedOverlay, QStringLiteral("Connected to Zürich"));
        overlay->clear();
        overlay->clear();
        overlay->set(tray::assets::connectedOverlay, QString());
        // Nothing reached the system, and nothing claims to be on the button.
        QCOMPARE(windows->lastResult(), CO_E_NOTINITIALIZED);
        QVERIFY(!windows->overlayShown());
    }

    // The overlay can outlive its window (the shell takes the window down first at quit).
    void windowGoneFirst()
    {
        auto window = std::make_unique<QWidget>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const std::unique_ptr<TaskbarOverlay> overlay = makeTaskbarOverlay(window.get());
        overlay->set(tray::assets::connectedOverlay, QStringLiteral("Connected"));
        window.reset();
        overlay->set(tray::assets::connectedOverlay, QStringLiteral("Connected"));
        overlay->clear();
    }
};

QTEST_MAIN(WindowsTaskbarOverlayTest)
#include "tst_windowstaskbaroverlay.moc"
