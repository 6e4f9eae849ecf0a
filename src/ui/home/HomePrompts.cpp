/*
 * Brings up the real dialogs and messages for the dashboard by passing each request on with the
 * screen as its parent widget. The screen is held by a QPointer, which turns null once the widget
 * is destroyed, so no request passes on a dangling pointer.
 */
#include "HomePrompts.h"

#include "account/PaywallFlow.h"
#include "pathfinder/FindProtocolDialog.h"
#include "pathfinder/PathfinderOfferDialog.h"

#include <QWidget>

namespace quindle {

HomePrompts::~HomePrompts() = default;

ScreenPrompts::ScreenPrompts(QWidget* screen)
    : _screen(screen)
{
}

// Each of these may outlive this object while it waits, so nothing of it is touched after the wait.

QCoro::Task<> ScreenPrompts::presentPaywall()
{
    co_await presentPaywallFlow(_screen.data());
}

void ScreenPrompts::showMessage(const QString& message, MessageTone tone)
{
    showTransientMessage(_screen.data(), message, tone);
}

QCoro::Task<bool> ScreenPrompts::offerPathfinder(QString title, QString body, QString dismissLabel)
{
    // The texts are taken by value and moved on, so they live in the coroutine and not with a
    // caller that may be gone.
    co_return co_await PathfinderOfferDialog::ask(_screen.data(), std::move(title), std::move(body),
                                                  std::move(dismissLabel));
}

QCoro::Task<std::optional<QString>> ScreenPrompts::findProtocol(VpnServer selected, ProviderContainer& container,
                                                                FinderTimings timings)
{
    co_return co_await FindProtocolDialog::show(_screen.data(), std::move(selected), container, std::move(timings));
}

} // namespace quindle
