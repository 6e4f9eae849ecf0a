/*
 * Builds the demo's web pages as complete UTF-8 HTML documents. Each public page function puts a
 * card together from HTML literals and values and hands it to page(), which adds the shared head,
 * style and footer. Text is escaped once: values go through htmlEscaped() where they enter a card,
 * while a page title stays plain until page() escapes it. Nothing is kept between calls, so a page
 * shows just the accounts and facts passed in.
 */
#include "DemoPages.h"

namespace quindle::demo {

namespace {

// The product's look: the brand blue around one white card, the system's own sans-serif.
const QString styleSheet = QStringLiteral(R"css(
:root { color-scheme: light; }
html, body { height: 100%; margin: 0; }
body {
  font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Helvetica, Arial, sans-serif;
  background: #009FE3; color: #101828; display: flex; flex-direction: column;
  align-items: center; justify-content: center; padding: 24px; box-sizing: border-box;
}
.brand { color: #FFFFFF; font-size: 28px; font-weight: 700; letter-spacing: 0.5px; margin-bottom: 20px; }
.card {
  background: #FFFFFF; padding: 36px 40px; border-radius: 16px; max-width: 460px; width: 100%;
  box-sizing: border-box; box-shadow: 0 12px 40px rgba(15, 23, 42, 0.18);
}
h1 { font-size: 22px; margin: 0 0 8px; }
p { margin: 0 0 14px; color: #475467; line-height: 1.5; }
.note { background: #E6F6FF; color: #005C85; border-radius: 8px; padding: 10px 12px; font-size: 14px; }
.account { display: flex; gap: 12px; align-items: center; border: 1px solid #D0D5DD; border-radius: 10px;
  padding: 12px 14px; margin-bottom: 10px; cursor: pointer; }
.account small { display: block; color: #667085; }
input[type=email] { width: 100%; box-sizing: border-box; font-size: 16px; padding: 12px;
  border: 1px solid #D0D5DD; border-radius: 10px; margin-bottom: 14px; }
.buttons { display: flex; gap: 12px; justify-content: flex-end; margin-top: 20px; }
button { font-size: 16px; font-weight: 600; border-radius: 10px; padding: 12px 22px; cursor: pointer; }
button.primary { background: #009FE3; color: #FFFFFF; border: none; }
button.secondary { background: #FFFFFF; color: #344054; border: 1px solid #D0D5DD; }
a { color: #0079AD; }
code { background: #F2F4F7; border-radius: 4px; padding: 1px 5px; }
.footer { color: rgba(255, 255, 255, 0.85); font-size: 13px; margin-top: 18px; text-align: center; }
)css");

// `title` is plain text and is escaped here; `card` is finished HTML and goes in as it is, so
// whoever builds it must have escaped its values. The UTF-8 bytes match the charset in the head
// and in the service's Content-Type.
QByteArray page(const QString& title, const QString& card)
{
    // One arg() call with three strings fills the places in a single pass. With chained calls, a
    // %2 or %3 occurring in the title or the card would be taken for a place still to fill.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<title>%1 &middot; Quindle</title><style>%2</style></head><body>"
                          "<div class=\"brand\">Quindle</div><main class=\"card\">%3</main>"
                          "<div class=\"footer\">Demo service on this computer &mdash; nothing here leaves it.</div>"
                          "</body></html>\n")
        .arg(htmlEscaped(title), styleSheet, card)
        .toUtf8();
}

// Gives plain text, which both callers escape. The day is that of this computer's time zone: a
// plan ending at 23:30 UTC on the 5th shows the 6th at UTC+1.
QString planText(const DemoAccount& account)
{
    if (!account.plan)
        return QStringLiteral("No active plan");
    return QStringLiteral("%1, until %2")
        .arg(account.plan->name, account.plan->expiresAt.toLocalTime().toString(QStringLiteral("MMM d, yyyy")));
}

// Only `value` is escaped; `name` goes in unchanged, so it has to be a literal without HTML
// characters.
QString hiddenField(const char* name, const QString& value)
{
    return QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">")
        .arg(QLatin1String(name), htmlEscaped(value));
}

// The radio buttons share the name `email`, so the browser posts one address, in the same field
// that a registration fills by typing. An empty list gives an empty string, and the form then has
// no `email` field.
QString accountChoices(const QList<DemoAccount>& accounts)
{
    QString html;
    bool first = true;
    for (const DemoAccount& account : accounts) {
        html += QStringLiteral("<label class=\"account\"><input type=\"radio\" name=\"email\" value=\"%1\"%2>"
                               "<span>%1<small>%3</small></span></label>")
                    .arg(htmlEscaped(account.email), first ? QStringLiteral(" checked") : QString(),
                         htmlEscaped(planText(account)));
        first = false;
    }
    return html;
}

} // namespace

QString htmlEscaped(const QString& text)
{
    // toHtmlEscaped() leaves the apostrophe alone. It is replaced second, because the & of its own
    // escape would otherwise be escaped again: R&D's becomes R&amp;D&#39;s.
    return text.toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;"));
}

// DemoService::approve() reads the fields request, state, email and decision by name, so a name
// changed in this form must change there as well.
QByteArray authorizePage(const AuthorizeRequest& request, const QString& requestId, const QList<DemoAccount>& accounts)
{
    const QString title =
        request.registration ? QStringLiteral("Create your Quindle account") : QStringLiteral("Sign in to Quindle");
    QString card = QStringLiteral("<h1>%1</h1>").arg(htmlEscaped(title));
    card += QStringLiteral("<p>The Quindle app on this computer asks to sign in. Approving gives it access to "
                           "your account and your VPN credentials.</p>");
    if (request.freshLogin)
        card += QStringLiteral("<p class=\"note\">You signed out of the app, so it asks for a fresh sign-in.</p>");
    card += QStringLiteral("<form method=\"post\" action=\"/auth/device/approve\">");
    card += hiddenField("request", requestId) + hiddenField("state", request.state);
    if (request.registration) {
        card += QStringLiteral("<p>New accounts start without a plan; the subscription page gives them one.</p>"
                               "<input type=\"email\" id=\"email\" name=\"email\" placeholder=\"you@example.com\" "
                               "autocomplete=\"email\">");
    } else {
        card += QStringLiteral("<p>Choose the demo account to sign in with:</p>") + accountChoices(accounts);
    }
    // Both buttons submit under the name `decision`, and the browser sends the value of the one
    // pressed. formnovalidate lets Cancel through while the address field holds half an address.
    card += QStringLiteral("<div class=\"buttons\">"
                           "<button class=\"secondary\" id=\"deny\" name=\"decision\" value=\"deny\" "
                           "formnovalidate>Cancel</button>"
                           "<button class=\"primary\" id=\"approve\" name=\"decision\" value=\"approve\">Approve"
                           "</button></div></form>");
    return page(title, card);
}

QByteArray messagePage(const QString& title, const QString& message)
{
    return page(title, QStringLiteral("<h1>%1</h1><p>%2</p>").arg(htmlEscaped(title), htmlEscaped(message)));
}

QByteArray subscriptionPage(const std::optional<QString>& notice)
{
    QString card = QStringLiteral("<h1>Quindle Premium</h1>");
    if (notice)
        card += QStringLiteral("<p class=\"note\" id=\"notice\">%1</p>").arg(htmlEscaped(*notice));
    // DemoService::subscribe() reads the field `email`. The browser alone checks `required` and
    // the address form; the service just looks the address up.
    card += QStringLiteral(
        "<p>Every location, every protocol, no limits. This demo takes no payment: enter an account's e-mail "
        "address and it gets a plan for 30 days. Then sign in again in the app.</p>"
        "<form method=\"post\" action=\"/subscribe\">"
        "<input type=\"email\" name=\"email\" placeholder=\"noplan@quindle.test\" required>"
        "<div class=\"buttons\"><button class=\"primary\" id=\"subscribe\">Activate the demo plan</button></div>"
        "</form><p><a href=\"/docs/\">How the demo works</a></p>");
    return page(QStringLiteral("Subscribe"), card);
}

QByteArray documentationPage(const DocumentationFacts& facts, const QList<DemoAccount>& accounts)
{
    QString accountList;
    for (const DemoAccount& account : accounts)
        accountList += QStringLiteral("<li><code>%1</code> &mdash; %2</li>")
                           .arg(htmlEscaped(account.email), htmlEscaped(planText(account)));
    // `accountList` is HTML by now and goes in as it is; the other three values are plain text and
    // are escaped. The OpenVPN state is followed directly by another sentence, so it has to bring
    // its own full stop.
    const QString card =
        QStringLiteral(
            "<h1>The Quindle demo service</h1>"
            "<p>This service plays the real one on this computer: the sign-in pages at <code>%1</code>, the API "
            "at <code>%2</code>, a public-IP lookup and a connectivity probe.</p>"
            "<p>Accounts (they live in memory until the service stops):</p><ul>%3</ul>"
            "<p>Signing in with an e-mail code: the code is printed in the demo service's terminal instead of "
            "being e-mailed.</p>"
            "<p>OpenVPN: %4 The connection is a real OpenVPN session with this computer, but the client runs "
            "it without a network device: no traffic is routed through it and your address does not change.</p>"
            "<p>IKEv2, VLESS and Hysteria2 are listed so that Quindle Pathfinder has every protocol to try; "
            "the demo has no server for them, so they fail and the Pathfinder settles on OpenVPN.</p>")
            .arg(htmlEscaped(facts.webOrigin), htmlEscaped(facts.apiOrigin), accountList,
                 htmlEscaped(facts.openvpnState));
    return page(QStringLiteral("Documentation"), card);
}

} // namespace quindle::demo
