#pragma once

#include "Membership.h"
#include "core/ProviderContainer.h"
#include "core/StateHolder.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>

#include <optional>

namespace quindle {

struct MembershipState {
    bool isActive = false;
    std::optional<QDateTime> expiresAt;
    std::optional<QString> productName;

    bool operator==(const MembershipState&) const = default;
};

// The membership status the screens show. It is derived: read from the stores by refresh(), or
// set from a fresh fetch by applyMembership().
class MembershipStateNotifier : public QObject, public StateHolder<MembershipState> {
    Q_OBJECT
public:
    // Starts a refresh at once, without waiting for it.
    explicit MembershipStateNotifier(QObject* parent = nullptr);

    QCoro::Task<> refresh();
    void applyMembership(const Membership& membership);

private:
    QCoro::Task<> refreshQuietly();
};

extern const Provider<MembershipStateNotifier> membershipStateProvider;

} // namespace quindle
