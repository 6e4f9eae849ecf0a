#pragma once

#include "AccountFixture.h"
#include "BrowserPlayer.h"
#include "account/TransientMessage.h"
#include "core/ProviderContainer.h"
#include "navigation/Navigator.h"
#include "shell/ShellTimings.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QPair>
#include <QTest>

#include <memory>

namespace quindle::test {

// Every wait of the shell shortened, so that no test waits for a real timer.
ShellTimings quickTimings();

// Collects the transient messages while it lives.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    QStringList texts() const;
    QList<QPair<QObject*, QString>> messages;
    // The tone of each message, in the same order.
    QList<MessageTone> tones;

private:
    TransientMessageSink _previous;
};

// A clean device (empty preferences, in-memory secrets, fake web and API origins, a browser stand-in)
// and a navigator with the application's routes, shown at the window's start size.
class ShellRig {
public:
    explicit ShellRig(ShellTimings timings = quickTimings());
    ~ShellRig();

    AccountFixture device;
    ProviderContainer container;
    MessageCapture messages;
    std::shared_ptr<BrowserPlayer> browser = std::make_shared<BrowserPlayer>();
    std::unique_ptr<Navigator> navigator;

    void open(const QString& route);
    QWidget* screen() const { return navigator->currentScreen(); }
    QStringList history() const { return navigator->history(); }

    // A named widget of the current screen, or null.
    template <typename T = QWidget> T* find(const char* name) const
    {
        QWidget* current = screen();
        return current ? current->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    // Clicks a visible, enabled button of the current screen; false when there is none by that name.
    bool click(const char* name) const;
    // What a label reads, without the markup that gives it its line height.
    QString textOf(const char* name) const;
    bool isShown(const char* name) const;

    // Stores a session as a sign-in would: token, user e-mail, and optionally a membership.
    void signIn(const QString& email, bool withMembership);
};

// The text a label shows to the user.
QString plainText(const QLabel* label);

} // namespace quindle::test
