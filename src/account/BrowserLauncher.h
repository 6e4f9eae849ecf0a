#pragma once

#include <QCoroTask>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>

namespace quindle {

// Opens an address in the user's browser, outside the client's window, and completes with whether
// that worked.
class BrowserLauncher {
public:
    virtual ~BrowserLauncher();
    virtual QCoro::Task<bool> open(QUrl address) = 0;
};

// The user's default browser, through the desktop's URL handler (ShellExecute on Windows), which
// reports whether a handler took the address.
class DesktopServicesLauncher : public BrowserLauncher {
public:
    QCoro::Task<bool> open(QUrl address) override;
};

struct OpenerTimings {
    // A browser that cannot run (Chromium as root) ends within a fraction of a second; an opener
    // still running after this long has a browser in front of the user.
    std::chrono::milliseconds settle{3'000};
};

// The desktop's opener program (xdg-open), given the address as its last argument. Asking Qt to
// open an address on Linux only starts xdg-open and never hears back, so a browser that exits at
// once was reported as opened. The opener's exit code says more: xdg-open waits for the browser it
// starts and fails when the browser does, while a browser that hands the address to one already
// running lets it end at once with success.
class OpenerBrowserLauncher : public BrowserLauncher {
public:
    explicit OpenerBrowserLauncher(QString program, QStringList arguments = {}, OpenerTimings timings = {});
    QCoro::Task<bool> open(QUrl address) override;

private:
    QString _program;
    QStringList _arguments;
    OpenerTimings _timings;
};

// The launcher every sign-in and the subscription page use unless given one; tests replace it.
std::shared_ptr<BrowserLauncher> defaultBrowserLauncher();
void setDefaultBrowserLauncher(std::shared_ptr<BrowserLauncher> launcher);

} // namespace quindle
