#pragma once

#include "account/TransientMessage.h"
#include "catalogue/VpnServer.h"
#include "finder/FinderTimings.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace quindle {

class ProviderContainer;

// The dialogs and messages the dashboard's reactions bring up (tests answer them instead).
class HomePrompts {
public:
    virtual ~HomePrompts();
    // Sends the user to the subscription page.
    virtual QCoro::Task<> presentPaywall() = 0;
    virtual void showMessage(const QString& message, MessageTone tone) = 0;
    // True when the user accepts the offer to find a protocol.
    virtual QCoro::Task<bool> offerPathfinder(QString title, QString body, QString dismissLabel) = 0;
    // Runs the finder for `selected`; the winning transport's token, or nothing.
    virtual QCoro::Task<std::optional<QString>> findProtocol(VpnServer selected, ProviderContainer& container,
                                                             FinderTimings timings) = 0;
};

// The application's own dialogs and messages, over `screen`'s window.
class ScreenPrompts : public HomePrompts {
public:
    explicit ScreenPrompts(QWidget* screen);

    QCoro::Task<> presentPaywall() override;
    void showMessage(const QString& message, MessageTone tone) override;
    QCoro::Task<bool> offerPathfinder(QString title, QString body, QString dismissLabel) override;
    QCoro::Task<std::optional<QString>> findProtocol(VpnServer selected, ProviderContainer& container,
                                                     FinderTimings timings) override;

private:
    QPointer<QWidget> _screen;
};

} // namespace quindle
