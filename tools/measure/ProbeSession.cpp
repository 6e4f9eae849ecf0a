/*
 * Fills the stores by awaiting one write after another, so all of them have been made once the
 * task finishes.
 */
#include "ProbeSession.h"

#include "account/Membership.h"
#include "account/WebSession.h"
#include "storage/PreferencesManager.h"
#include "storage/SecureCredentialsStore.h"

#include <nlohmann/json.hpp>

namespace quindle::probe {

QCoro::Task<> storeSignedInUser()
{
    WebSession session;
    co_await session.storeUserSession(QStringLiteral("probe-token"), QStringLiteral("probe@example.com"), 1);
    // The membership goes through Membership::fromJson as JSON text, which makes its field names
    // and date format the ones that function reads.
    co_await session.persistMembership(Membership::fromJson(nlohmann::ordered_json::parse(R"({
        "id": 1, "status": "active", "expires_at": "2099-01-01T00:00:00Z",
        "product": {"name": "Quindle Annual", "vpn_profile": "standard"},
        "vpn": {"username": "probe", "password": "probe-secret"}})")));
    // The stealth credentials are written separately because the membership's JSON carries only
    // the VPN user name and password.
    SecureCredentialsStore secrets;
    co_await secrets.writeHysteria2Password(QStringLiteral("probe-hysteria"));
    co_await secrets.writeVlessUuid(QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
    co_await PreferencesManager().setPathfinderPromoShown();
}

} // namespace quindle::probe
