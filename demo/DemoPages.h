#pragma once

#include "DemoAccounts.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quindle::demo {

// Text made safe to place in HTML, inside elements and quoted attributes alike.
QString htmlEscaped(const QString& text);

// The authorisation page: who is signing in (or the new account's address, for a registration)
// and the buttons that answer the request `requestId`.
QByteArray authorizePage(const AuthorizeRequest& request, const QString& requestId, const QList<DemoAccount>& accounts);
// A page that only tells something: a refusal, or what happened.
QByteArray messagePage(const QString& title, const QString& message);
// The subscription page; `notice` reports the outcome of a plan just bought.
QByteArray subscriptionPage(const std::optional<QString>& notice = std::nullopt);

struct DocumentationFacts {
    QString webOrigin;
    QString apiOrigin;
    QString openvpnState;
};
QByteArray documentationPage(const DocumentationFacts& facts, const QList<DemoAccount>& accounts);

} // namespace quindle::demo
