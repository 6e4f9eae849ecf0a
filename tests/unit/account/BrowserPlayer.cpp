/*
 * Records the address, answers as the chosen behaviour says and, for a redirect, fills the opened
 * address's state into the scripted query and requests the callback in a coroutine of its own,
 * which stores the page.
 */
#include "BrowserPlayer.h"

#include "core/Async.h"
#include "core/Failure.h"

#include <QUrlQuery>

namespace quindle::test {

QUrl BrowserPlayer::lastRedirectUri() const
{
    if (opened.isEmpty())
        return {};
    return QUrl(QUrlQuery(opened.last()).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
}

QCoro::Task<bool> BrowserPlayer::open(QUrl address)
{
    // Recorded before the delay and the behaviour are looked at, so refused and failed attempts
    // are in the list too.
    opened.append(address);
    if (openDelay > std::chrono::milliseconds(0))
        co_await sleepFor(openDelay);
    switch (behaviour) {
    case Behaviour::Refuse:
        co_return false;
    case Behaviour::Fail:
        throw Failure(QStringLiteral("no desktop session"));
    case Behaviour::Stay:
        co_return true;
    case Behaviour::Redirect:
        break;
    }
    const QString state = QUrlQuery(address).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    QUrl callback = lastRedirectUri();
    QString query = callbackQuery;
    callback.setQuery(query.replace(QStringLiteral("{state}"), state));
    // The browser comes back on its own time, after the launcher has reported success.
    follow(shared_from_this(), callback, delay);
    co_return true;
}

// Nobody waits for this coroutine, so it takes copies of its arguments and a shared pointer that
// keeps the player alive until the page is stored.
QCoro::Task<> BrowserPlayer::follow(std::shared_ptr<BrowserPlayer> self, QUrl callback, std::chrono::milliseconds delay)
{
    co_await sleepFor(delay);
    try {
        HttpRequest request;
        request.url = callback;
        request.deadline = std::chrono::seconds(10);
        HttpResponse page = co_await sendHttp(std::move(request));
        self->pages.append(std::move(page));
    } catch (const std::exception&) {
        // An empty entry keeps one entry for each finished redirect.
        self->pages.append(std::nullopt);
    }
}

} // namespace quindle::test
