/*
 * Sends the user to the configured web origin in the browser and reports on the calling screen
 * when that did not work.
 */
#include "PaywallFlow.h"

#include "BrowserLauncher.h"
#include "TransientMessage.h"
#include "app/DeploymentSettings.h"

#include <QPointer>

namespace quindle {

QCoro::Task<> openWebSubscription(QObject* screen)
{
    // The screen may be destroyed while the browser opens; the pointer then turns null and the
    // message is skipped.
    QPointer<QObject> shown = screen;
    const QString address = deployment().webOrigin;
    const std::shared_ptr<BrowserLauncher> launcher = defaultBrowserLauncher();
    bool opened = false;
    try {
        opened = co_await launcher->open(QUrl(address));
    } catch (const std::exception&) {
        opened = false;
    }
    if (!opened && shown)
        showTransientMessage(shown, QStringLiteral("Could not open the subscription page (%1)").arg(address));
}

QCoro::Task<> presentPaywallFlow(QObject* screen)
{
    co_await openWebSubscription(screen);
}

} // namespace quindle
