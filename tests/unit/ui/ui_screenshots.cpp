// Shows the brand layout with its globe, a confirmation dialog, the tray hint, the globe's looks and the focus
// and hover states of the controls in both looks, and saves a picture of each into the folder
// given as the only argument. Run it under Xvfb:
//   xvfb-run -a ui_screenshots docs/screenshots
// With --drift SECONDS instead, it shows the brand layout at 900 x 700 for that long and reports
// the globe's repaints per second and the process's share of one core.
#include "brand/BlueBrandLayout.h"
#include "brand/BrandGlobe.h"
#include "brand/OnBlueTheme.h"
#include "shell/TrayHintDialog.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "theme/Fonts.h"
#include "widgets/ElapsedText.h"
#include "widgets/ModernDialog.h"
#include "widgets/PopupSurface.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <QElapsedTimer>

#include <cstdio>
#include <ctime>
#include <utility>

using namespace quindle;

namespace {

// Builds a sample page body with a text, a filled button and an outlined one. It comes back
// without a parent, and both callers hand it straight to BlueBrandLayout. The button roles are set
// from `theme`, so the layout around it has to get the same one.
QWidget* signInBody(const Theme& theme)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* text = new QLabel(QStringLiteral("Sign in with your Quindle account to connect."));
    text->setWordWrap(true);
    applyTextStyle(text, bodyOnBlue());
    column->addWidget(text);
    column->addSpacing(8);
    auto* primary = new QPushButton(QStringLiteral("Continue in browser"));
    AppTheme::setButtonRole(primary, ButtonRole::filled, theme);
    column->addWidget(primary);
    auto* secondary = new QPushButton(QStringLiteral("Sign in with an e-mail code"));
    AppTheme::setButtonRole(secondary, ButtonRole::outlined, theme);
    column->addWidget(secondary);
    return body;
}

// Shows the widget and runs the event loop, first until the window is exposed and then for another
// 200 ms, so that layout and first paints happen before a picture is taken. A window that is not
// exposed in time is not treated as an error.
void settle(QWidget& widget)
{
    widget.show();
    [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&widget);
    QTest::qWait(200);
}

bool save(const QPixmap& picture, const QDir& folder, const char* name)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    // No format is passed, so Qt picks it from the suffix of the file name, here .png. The result
    // travels up to main, where it decides the exit code.
    const bool saved = picture.save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    return saved;
}

bool brandLayout(const QDir& folder, QSize size, const char* name)
{
    const Theme theme = onBlueTheme(AppTheme::lightTheme());
    BlueBrandLayout layout(signInBody(theme));
    AppTheme::apply(&layout, theme);
    layout.resize(size);
    settle(layout);
    return save(layout.grab(), folder, name);
}

// A 900 x 700 page in the page colour, for a dialog to stand over.
void paintAsPage(QWidget& page)
{
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, colors::pageBackground);
    page.setPalette(palette);
    page.setGeometry(0, 0, 900, 700);
}

ModernDialogOptions deleteAccountDialog()
{
    return {.title = QStringLiteral("Delete account?"),
            .message = QStringLiteral("Your account and its subscription are removed for good.\n"
                                      "This cannot be undone."),
            .confirmLabel = QStringLiteral("Delete account")};
}

template <typename Dialog, typename... Arguments>
bool dialogOverPage(const QDir& folder, const char* name, Arguments&&... arguments)
{
    QWidget page;
    paintAsPage(page);
    settle(page);
    Dialog dialog(std::forward<Arguments>(arguments)..., &page);
    dialog.open();
    QTest::qWait(200);
    // The dialog is a window of its own: draw it onto the page where it stands, over the dimmed page.
    QPixmap picture = page.grab();
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), colors::withOpacity(Qt::black, 0.35));
    painter.drawPixmap(page.mapFromGlobal(dialog.pos()), dialog.grab());
    painter.end();
    return save(picture, folder, name);
}

// The same dialog as the X server shows it without a compositor: the screen itself, not the
// windows' own pictures laid over each other.
bool dialogWithoutCompositor(const QDir& folder)
{
    setWindowsCanBeTranslucent(std::nullopt);
    if (QGuiApplication::platformName() != QLatin1String("xcb") || windowsCanBeTranslucent()) {
        std::fprintf(stderr,
                     "skipped modern-dialog-no-compositor-900x700.png: needs an X server without a compositor\n");
        return true;
    }
    QWidget page;
    paintAsPage(page);
    settle(page);
    ModernDialog dialog(deleteAccountDialog(), &page);
    dialog.open();
    [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&dialog);
    QTest::qWait(300);
    const QPixmap screen = page.screen()->grabWindow(0, page.x(), page.y(), page.width(), page.height());
    setWindowsCanBeTranslucent(true);
    return save(screen, folder, "modern-dialog-no-compositor-900x700.png");
}

bool globeLooks(const QDir& folder)
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, colors::white);
    sheet.setPalette(palette);
    auto* row = new QHBoxLayout(&sheet);
    const GeoPoint paris{48.86, 2.35};
    row->addWidget(new BrandGlobe({.place = paris, .ink = GlobeInk::blueOnWhite}));
    row->addWidget(new BrandGlobe({.place = paris, .connected = true, .ink = GlobeInk::blueOnWhite}));
    // The start lies 3600 + 1380 + 7 = 4987 seconds back, an elapsed time of 1 h 23 min 7 s, plus
    // whatever passes until the picture is taken.
    auto* elapsed =
        new ElapsedText(QDateTime::currentDateTime().addSecs(-(3600 + 23 * 60 + 7)), AppTheme::largeTitle());
    row->addWidget(elapsed);
    sheet.resize(760, 320);
    settle(sheet);
    return save(sheet.grab(), folder, "globe-on-white-place-and-connected.png");
}

// Puts the pointer on `widget` as far as its look is concerned (a push button keeps its hover from
// the last mouse move it saw).
void hover(QWidget* widget)
{
    const QPointF middle(widget->width() / 2.0, widget->height() / 2.0);
    widget->setAttribute(Qt::WA_UnderMouse, true);
    QMouseEvent move(QEvent::MouseMove, middle, widget->mapToGlobal(middle), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// One page of controls in a look: the filled button with the keyboard's focus ring, the outlined
// one under the pointer, a link and a field.
QPixmap controlsPage(const Theme& theme, QColor background)
{
    QWidget page;
    page.setAutoFillBackground(true);
    AppTheme::apply(&page, theme);
    // The palette is read back after the theme has been applied, so the theme's other colours stay
    // and just the window background is replaced.
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, background);
    page.setPalette(palette);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(16);
    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("you@example.com"));
    auto* focused = new QPushButton(QStringLiteral("Focused"));
    AppTheme::setButtonRole(focused, ButtonRole::filled, theme);
    auto* hovered = new QPushButton(QStringLiteral("Under the pointer"));
    AppTheme::setButtonRole(hovered, ButtonRole::outlined, theme);
    auto* link = new QPushButton(QStringLiteral("Text button"));
    AppTheme::setButtonRole(link, ButtonRole::text, theme);
    column->addWidget(field);
    column->addWidget(focused);
    column->addWidget(hovered);
    column->addWidget(link, 0, Qt::AlignHCenter);
    page.resize(360, 300);
    page.show();
    // A focus ring needs an active window, and a bare Xvfb has no window manager that would
    // activate one, so the page is made active explicitly.
    QApplication::setActiveWindow(&page);
    [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&page);
    // The field gets the focus first and a real Tab key press moves it on to the next control in
    // the order of adding, the filled button. That way the button receives the focus from the
    // keyboard, which is what makes a style show the ring.
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(field, Qt::Key_Tab);
    hover(hovered);
    QTest::qWait(100);
    return page.grab();
}

bool focusAndHover(const QDir& folder)
{
    const QPixmap light = controlsPage(AppTheme::lightTheme(), colors::white);
    const QPixmap blue = controlsPage(onBlueTheme(AppTheme::lightTheme()), colors::brandBlue);
    // The two pages stand side by side: two grabs of 360 x 300 give a picture of 720 x 300, and
    // the taller one sets the height.
    QPixmap picture(light.width() + blue.width(), std::max(light.height(), blue.height()));
    picture.fill(colors::white);
    QPainter painter(&picture);
    // The right part is filled over the full height, so a blue page shorter than the light one
    // does not end in a white strip.
    painter.fillRect(QRect(light.width(), 0, blue.width(), picture.height()), colors::brandBlue);
    painter.drawPixmap(0, 0, light);
    painter.drawPixmap(light.width(), 0, blue);
    painter.end();
    return save(picture, folder, "focus-and-hover.png");
}

class PaintCounter : public QObject {
public:
    int count = 0;

protected:
    // Counts the paint events of the object it is installed on. Returning false lets each event go
    // on to that object, so the widget still paints as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// CPU time used so far by the threads of this process together, in seconds: 2 s and 500000000 ns
// give 2.5. Just the difference between two calls is of use for a measurement.
double processCpuSeconds()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

int measureDrift(int seconds)
{
    const Theme theme = onBlueTheme(AppTheme::lightTheme());
    BlueBrandLayout layout(signInBody(theme));
    AppTheme::apply(&layout, theme);
    layout.resize(900, 700);
    settle(layout);
    // The counter is installed after settle(), so the paints of the opening are not counted. It is
    // declared after the layout and therefore goes first, which also removes it as a filter.
    PaintCounter paints;
    layout.globe()->installEventFilter(&paints);
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // qWait keeps the event loop running, so timers and repaints go on during the measurement; a
    // plain sleep would stop them.
    QTest::qWait(seconds * 1000);
    const double elapsed = wall.elapsed() / 1000.0;
    // With 300 paints and 0.5 s of CPU time over 10 s this prints 30.0 repaints/s and 5.00 %.
    // Several busy threads can take the share above 100 %.
    std::printf("globe %d px: %.1f repaints/s, %.2f %% of one core over %.0f s\n", layout.globe()->width(),
                paints.count / elapsed, 100 * (processCpuSeconds() - cpuBefore) / elapsed, elapsed);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    registerFonts();
    if (argc == 3 && QByteArray(argv[1]) == "--drift")
        return measureDrift(QByteArray(argv[2]).toInt());
    if (argc != 2) {
        std::fprintf(stderr, "usage: ui_screenshots <folder> | --drift <seconds>\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));
    // Each picture is put together from the windows' own grabs, as a compositor would show them.
    setWindowsCanBeTranslucent(true);
    const bool ok = brandLayout(folder, {900, 700}, "blue-brand-layout-900x700.png") &&
                    brandLayout(folder, {420, 760}, "blue-brand-layout-narrow-420x760.png") &&
                    brandLayout(folder, {1280, 800}, "blue-brand-layout-1280x800.png") &&
                    dialogOverPage<ModernDialog>(folder, "modern-dialog-900x700.png", deleteAccountDialog()) &&
                    dialogOverPage<TrayHintDialog>(folder, "tray-hint-dialog-900x700.png") &&
                    dialogWithoutCompositor(folder) && globeLooks(folder) && focusAndHover(folder);
    return ok ? 0 : 1;
}
