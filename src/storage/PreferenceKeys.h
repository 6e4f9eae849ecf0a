/*
 * Ties the name a setting has in the preference file to the kind of value stored under it. Code
 * that reads or writes a setting passes one of these constants, and PreferenceDocument looks the
 * name up and checks what it finds against the kind. The names mix two spelling styles and must
 * stay exactly as they are, or values already saved are no longer found. A new constant has to be
 * entered in the array at the end as well.
 */
#pragma once

namespace quindle {

// Every preference the client keeps, with the kind of value it holds. No key is spelled anywhere else.
struct PreferenceKey {
    enum class Kind { Text, Boolean, TextList };
    const char* name;
    // A stored value of another kind reads as absent: the text "true" under a Boolean key gives
    // nothing, not true.
    Kind kind;
};

namespace prefs {
using K = PreferenceKey::Kind;
inline constexpr PreferenceKey vpnTransport{"vpn_transport", K::Text};
inline constexpr PreferenceKey openvpnProtocol{"openvpn_protocol", K::Text};
inline constexpr PreferenceKey killSwitchEnabled{"kill_switch_enabled", K::Boolean};
inline constexpr PreferenceKey autoConnectOnLaunch{"autoConnectOnLaunch", K::Boolean};
inline constexpr PreferenceKey favoriteServers{"favoriteServers", K::TextList};
inline constexpr PreferenceKey lastSelectedServer{"lastSelectedServer", K::Text};
// This flag and the connected keys below it are removed together when the connection record is
// cleared.
inline constexpr PreferenceKey isVpnConnected{"isVpnConnected", K::Boolean};
inline constexpr PreferenceKey connectedServer{"connectedServer", K::Text};
inline constexpr PreferenceKey connectedServerName{"connectedServerName", K::Text};
inline constexpr PreferenceKey connectedServerCc{"connectedServerCc", K::Text};
inline constexpr PreferenceKey connectedServerCity{"connectedServerCity", K::Text};
inline constexpr PreferenceKey connectedServerCountry{"connectedServerCountry", K::Text};
inline constexpr PreferenceKey connectedServerIp{"connected_server_ip", K::Text};
// Local time in the form that connectedSinceText writes.
inline constexpr PreferenceKey connectedSince{"connected_since", K::Text};
inline constexpr PreferenceKey userEmail{"user_email", K::Text};
inline constexpr PreferenceKey username{"username", K::Text};
// PreferencesManager reads and removes this key but has no method that writes it.
inline constexpr PreferenceKey password{"password", K::Text};
inline constexpr PreferenceKey rememberMe{"rememberMe", K::Boolean};
inline constexpr PreferenceKey membershipExpiresAt{"membership_expires_at", K::Text};
inline constexpr PreferenceKey membershipProductName{"membership_product_name", K::Text};
inline constexpr PreferenceKey membershipVpnProfile{"membership_vpn_profile", K::Text};
inline constexpr PreferenceKey signInMethod{"sign_in_method", K::Text};
inline constexpr PreferenceKey authBaseUrl{"auth_base_url", K::Text};
inline constexpr PreferenceKey pathfinderPromoShown{"pathfinder_promo_shown", K::Boolean};
inline constexpr PreferenceKey trayHintShown{"tray_hint_shown", K::Boolean};

// Every key above, for checks that go over them all.
inline constexpr PreferenceKey all[] = {
    vpnTransport,
    openvpnProtocol,
    killSwitchEnabled,
    autoConnectOnLaunch,
    favoriteServers,
    lastSelectedServer,
    isVpnConnected,
    connectedServer,
    connectedServerName,
    connectedServerCc,
    connectedServerCity,
    connectedServerCountry,
    connectedServerIp,
    connectedSince,
    userEmail,
    username,
    password,
    rememberMe,
    membershipExpiresAt,
    membershipProductName,
    membershipVpnProfile,
    signInMethod,
    authBaseUrl,
    pathfinderPromoShown,
    trayHintShown,
};
} // namespace prefs

} // namespace quindle
