/*
 * Derives the displayed membership status from an expiry text and a product name, which refresh()
 * takes from the preferences and applyMembership() from a fetched Membership.
 */
#include "MembershipStateNotifier.h"

#include "WebSession.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "storage/PreferencesManager.h"

#include <QPointer>

namespace quindle {

MembershipStateNotifier::MembershipStateNotifier(QObject* parent)
    : QObject(parent)
{
    refreshQuietly();
}

QCoro::Task<> MembershipStateNotifier::refreshQuietly()
{
    try {
        co_await refresh();
    } catch (const std::exception& error) {
        // The constructor waits for no result, so a failure has to end here; no member is touched,
        // as the notifier may be gone by now.
        diagnostic(QStringLiteral("Could not read the stored membership: ") + failureText(error));
    }
}

QCoro::Task<> MembershipStateNotifier::refresh()
{
    QPointer self = this;
    PreferencesManager preferences;
    const std::optional<QString> expiresAtText = co_await preferences.getMembershipExpiresAt();
    // The notifier can be destroyed during either await, while `preferences` lives on in the
    // coroutine itself.
    if (!self)
        co_return;
    if (!expiresAtText) {
        setState(MembershipState{});
        co_return;
    }
    // A text that cannot be parsed gives no expiry and so an inactive state, though the product
    // name is still set.
    const std::optional<QDateTime> expiresAt = parseMembershipExpiry(*expiresAtText);
    std::optional<QString> productName = co_await preferences.getMembershipProductName();
    if (!self)
        co_return;
    setState(MembershipState{isInForce(expiresAt), expiresAt, std::move(productName)});
}

void MembershipStateNotifier::applyMembership(const Membership& membership)
{
    const std::optional<QDateTime> expiresAt = parseMembershipExpiry(membership.expiresAt);
    setState(MembershipState{isInForce(expiresAt), expiresAt, membership.name});
}

const Provider<MembershipStateNotifier> membershipStateProvider("membershipStateProvider", [](ProviderContainer&) {
    return std::make_unique<MembershipStateNotifier>();
});

} // namespace quindle
