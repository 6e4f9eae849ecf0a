/*
 * Opens addresses through the desktop's URL handler and holds one process-wide launcher, which is
 * created on the first request and can be replaced at run time; setting a null one brings the
 * system launcher back at the next request.
 */
#include "BrowserLauncher.h"

#include <QDesktopServices>

namespace quindle {

BrowserLauncher::~BrowserLauncher() = default;

QCoro::Task<bool> SystemBrowserLauncher::open(QUrl address) {
    co_return QDesktopServices::openUrl(address);
}

namespace {
std::shared_ptr<BrowserLauncher>& chosenLauncher() {
    static std::shared_ptr<BrowserLauncher> launcher;
    return launcher;
}
} // namespace

std::shared_ptr<BrowserLauncher> defaultBrowserLauncher() {
    auto& launcher = chosenLauncher();
    if (!launcher)
        launcher = std::make_shared<SystemBrowserLauncher>();
    return launcher;
}

void setDefaultBrowserLauncher(std::shared_ptr<BrowserLauncher> launcher) {
    chosenLauncher() = std::move(launcher);
}

} // namespace quindle
