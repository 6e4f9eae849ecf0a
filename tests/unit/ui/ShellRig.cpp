/*
 * Shows a navigator with the application's routes on shortened timings, and lets tests open
 * routes, click and read named widgets and store a session. Named lookups go through find(), which
 * searches the current screen, so a widget on a covered screen counts as absent. MessageCapture
 * puts its own sink in place of the current one and hands the old one back at its end.
 */
#include "ShellRig.h"

#include "TestSupport.h"
#include "account/BrowserLauncher.h"
#include "account/WebSession.h"
#include "shell/DesktopRoutes.h"
#include "widgets/PopupSurface.h"

namespace quindle::test {

using namespace std::chrono_literals;

ShellTimings quickTimings()
{
    ShellTimings timings;
    timings.splash.hold = 20ms;
    timings.otp.tick = 10ms;
    timings.otp.requests.requestLimit = 2s;
    timings.tray.overlayAfterShow = 10ms;
    timings.messages.shown = 150ms;
    return timings;
}

MessageCapture::MessageCapture()
{
    // The setter hands back the sink it replaces. The new one captures this, so the object has to
    // stay where it is, and nested captures have to end in reverse order.
    _previous = setTransientMessageSink([this](QObject* screen, const QString& message, MessageTone tone) {
        messages.append({screen, message});
        tones.append(tone);
    });
}

MessageCapture::~MessageCapture()
{
    setTransientMessageSink(std::move(_previous));
}

QStringList MessageCapture::texts() const
{
    QStringList texts;
    for (const auto& [screen, text] : messages)
        texts << text;
    return texts;
}

ShellRig::ShellRig(ShellTimings timings)
{
    // Pictures are put together from each window's own grab, as a compositor would show them, also
    // under an X server that runs none.
    if (!qEnvironmentVariableIsEmpty("QUINDLE_SCREENSHOT_DIR"))
        setWindowsCanBeTranslucent(true);
    setDefaultBrowserLauncher(browser);
    navigator = std::make_unique<Navigator>(desktopRoutes(timings), container);
    navigator->resize(900, 700);
    navigator->show();
}

ShellRig::~ShellRig()
{
    // Members are destroyed after this body, so the navigator is taken down by hand while the
    // browser launcher is still set.
    navigator.reset();
    setDefaultBrowserLauncher(nullptr);
}

void ShellRig::open(const QString& route)
{
    // Ends the whole run, since later steps would act on the wrong screen.
    if (!navigator->push(route))
        qFatal("No route %s", qPrintable(route));
    QCoreApplication::processEvents();
}

bool ShellRig::click(const char* name) const
{
    auto* button = find<QAbstractButton>(name);
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

QString plainText(const QLabel* label)
{
    if (!label)
        return {};
    const QVariant plain = label->property("plainText");
    return plain.isValid() ? plain.toString() : label->text();
}

QString ShellRig::textOf(const char* name) const
{
    return plainText(find<QLabel>(name));
}

bool ShellRig::isShown(const char* name) const
{
    const QWidget* widget = find(name);
    return widget && widget->isVisible();
}

void ShellRig::signIn(const QString& email, bool withMembership)
{
    WebSession session;
    // An empty address is stored as no address, not as an empty text.
    await(session.storeUserSession(QStringLiteral("token-abc"), email.isEmpty() ? std::nullopt : std::optional(email),
                                   42));
    if (withMembership)
        await(session.persistMembership(Membership::fromJson(membershipData())));
}

} // namespace quindle::test
