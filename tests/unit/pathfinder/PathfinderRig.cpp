/*
 * Gives dialog tests a host window, pictures of the dialogs and readers that find widgets by
 * object name. The picture code acts only when QUINDLE_SCREENSHOT_DIR is set, so an ordinary run
 * writes no files.
 */
#include "PathfinderRig.h"

#include "theme/Colors.h"
#include "widgets/PopupSurface.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>

namespace quindle::test {

std::unique_ptr<QWidget> makeHostWindow()
{
    // The pictures lay each dialog's own grab on the page, as a compositor would show it.
    if (!qEnvironmentVariableIsEmpty("QUINDLE_SCREENSHOT_DIR"))
        setWindowsCanBeTranslucent(true);
    auto host = std::make_unique<QWidget>();
    host->setObjectName(QStringLiteral("hostWindow"));
    host->resize(900, 640);
    QPalette palette = host->palette();
    palette.setColor(QPalette::Window, colors::pageBackground);
    host->setPalette(palette);
    host->setAutoFillBackground(true);
    // Showing it creates the native window; without one, windowHandle() is null for the tests that
    // click on the host.
    host->show();
    return host;
}

void saveDialogScreenshot(QWidget* dialog, const QString& name)
{
    const QString folderName = qEnvironmentVariable("QUINDLE_SCREENSHOT_DIR");
    if (folderName.isEmpty() || !dialog)
        return;
    const QDir folder(folderName);
    folder.mkpath(QStringLiteral("."));
    // The last change may still have its new layout waiting in the event queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPixmap card = dialog->grab();
    QPixmap shot(card.size());
    // The grab is in device pixels: a 400x300 dialog at ratio 2 gives 800x600. Without the same
    // ratio here the card would be drawn at half size in the corner.
    shot.setDevicePixelRatio(card.devicePixelRatio());
    shot.fill(colors::pageBackground);
    QPainter painter(&shot);
    painter.drawPixmap(0, 0, card);
    painter.end();
    if (!shot.save(folder.filePath(name)))
        qWarning("Could not save %s", qPrintable(name));
}

QString shownText(const QWidget* root, const char* name)
{
    const auto* label = child<QLabel>(root, name);
    // isVisibleTo() asks about the widgets between the label and `root`, so this also works while
    // `root` itself has never been shown.
    return label && label->isVisibleTo(root) ? label->text() : QString();
}

bool isShownIn(const QWidget* root, const char* name)
{
    const QWidget* widget = child(root, name);
    return widget && widget->isVisibleTo(root);
}

} // namespace quindle::test
