#include "AppWindow.h"

#include "CaptionStrip.h"
#include "WindowEdgeResizer.h"
#include "navigation/Navigator.h"
#include "theme/Colors.h"
#include "theme/Fonts.h"

#include <QScreen>
#include <QVBoxLayout>

namespace quindle {

namespace {

Qt::WindowFlags frameFlags()
{
#if defined(Q_OS_WIN)
    // Frameless, but with the styles Windows' own ways to minimise, maximise and restore look for (the
    // taskbar button, Win+arrow keys, the window menu); they draw nothing on a window without a caption.
    return Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint;
#else
    return Qt::Window | Qt::FramelessWindowHint;
#endif
}

} // namespace

AppWindow::AppWindow(Navigator* navigator, QWidget* parent)
    : QWidget(parent, frameFlags())
    , _caption(new CaptionStrip(this, this))
    , _navigator(navigator)
{
    setObjectName(QStringLiteral("appWindow"));
    setWindowTitle(QStringLiteral("Quindle"));
    setMinimumSize(startSize);
    QPalette background = palette();
    background.setColor(QPalette::Window, colors::white);
    setPalette(background);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_caption);
    column->addWidget(_navigator, 1);

    // Once the first frame has gone out: the title is the first text the window shows in a system
    // font, which needs the font configuration read.
    connect(
        this, &AppWindow::firstFramePainted, _caption,
        [caption = _caption] {
            awaitFontConfiguration();
            caption->showTitle();
        },
        Qt::QueuedConnection);
}

void AppWindow::applyStartGeometry()
{
    if (windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized))
        setWindowState(Qt::WindowNoState);
    resize(startSize);
    // On an available area of 1920 by 1040 at the origin, the centre (959, 519) minus (449, 349)
    // puts the window at (510, 170).
    if (QScreen* display = screen())
        move(display->availableGeometry().center() - rect().center());
}

void AppWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (_painted)
        return;
    // Set before the signal, so a slot that repaints the window cannot make it fire twice.
    _painted = true;
    Q_EMIT firstFramePainted();
}

void AppWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The native window exists from the first show on.
    if (!_edgesReady && windowHandle()) {
        new WindowEdgeResizer(this);
        _edgesReady = true;
    }
}

} // namespace quindle
