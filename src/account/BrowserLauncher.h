#pragma once

#include <QCoroTask>
#include <QUrl>

#include <memory>

namespace quindle {

// Opens an address in the user's browser, outside the client's window, and completes with whether
// that worked.
class BrowserLauncher {
public:
    virtual ~BrowserLauncher();
    virtual QCoro::Task<bool> open(QUrl address) = 0;
};

// The user's default browser, through the desktop's URL handler.
class SystemBrowserLauncher : public BrowserLauncher {
public:
    QCoro::Task<bool> open(QUrl address) override;
};

// The launcher every sign-in and the subscription page use unless given one; tests replace it.
std::shared_ptr<BrowserLauncher> defaultBrowserLauncher();
void setDefaultBrowserLauncher(std::shared_ptr<BrowserLauncher> launcher);

} // namespace quindle
