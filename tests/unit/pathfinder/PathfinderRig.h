#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;

namespace quindle::test {

// The window a dialog opens over, standing for the dashboard or the settings.
std::unique_ptr<QWidget> makeHostWindow();

// When QUINDLE_SCREENSHOT_DIR is set, saves `dialog` there as `name`, on the page background its
// transparent shadow margin would show over.
void saveDialogScreenshot(QWidget* dialog, const QString& name);

// A named child of `root`, or null.
template <typename T = QWidget> T* child(const QWidget* root, const char* name)
{
    return root ? root->findChild<T*>(QLatin1String(name)) : nullptr;
}

// The text of a named label of `root` while it shows (empty when hidden or missing).
QString shownText(const QWidget* root, const char* name);

// Whether a named child of `root` is shown within it.
bool isShownIn(const QWidget* root, const char* name);

} // namespace quindle::test
