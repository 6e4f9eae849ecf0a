#pragma once

#include "account/BrowserLauncher.h"
#include "core/Http.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace quindle::test {

// Plays the user's browser: it records every address it is asked to open and, when told to,
// follows the authorisation page straight back to its redirect address with a scripted query.
class BrowserPlayer : public BrowserLauncher, public std::enable_shared_from_this<BrowserPlayer> {
public:
    enum class Behaviour {
        Redirect, // open, then request the redirect address
        Stay,     // open, and never come back (the user walked away)
        Refuse,   // report that no browser could be opened
        Fail,     // the launcher itself fails
    };

    Behaviour behaviour = Behaviour::Redirect;
    // The query sent back to the redirect address; "{state}" stands for the state of the opened address.
    QString callbackQuery = QStringLiteral("code=the-code&state={state}");
    // Before coming back to the redirect address.
    std::chrono::milliseconds delay{0};
    // Before reporting whether the browser opened.
    std::chrono::milliseconds openDelay{0};

    QCoro::Task<bool> open(QUrl address) override;

    QList<QUrl> opened;
    // What the browser was shown after each redirect, or nothing where the connection failed.
    QList<std::optional<HttpResponse>> pages;

    // The redirect address of the last opened authorisation page.
    QUrl lastRedirectUri() const;

private:
    static QCoro::Task<> follow(std::shared_ptr<BrowserPlayer> self, QUrl callback, std::chrono::milliseconds delay);
};

} // namespace quindle::test
