#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quindle {

// The saved record of the tunnel that was handed to a driver last.
struct VpnConnectionRecord {
    bool isConnected = false;
    std::optional<QString> server;
    std::optional<QString> name;
    std::optional<QString> countryCode;
    std::optional<QString> city;
    std::optional<QString> country;
    std::optional<QString> ip;
};

struct StoredCredentials {
    std::optional<QString> username;
    std::optional<QString> password;
};

// The gateway to the non-secret preferences. It holds no state: every object reads and writes the
// process's one store, so a read sees every earlier write. Each operation fails with a Failure when
// the store cannot be loaded or saved.
class PreferencesManager {
public:
    // Connection record and selection
    QCoro::Task<> saveVpnConnectionState(QString domain, QString city, QString country, QString countryCode, QString ip,
                                         QString name);
    QCoro::Task<VpnConnectionRecord> getVpnConnectionState();
    QCoro::Task<> clearVpnConnectionState();
    QCoro::Task<> saveLastSelectedServer(QString domain);
    QCoro::Task<std::optional<QString>> loadLastSelectedServer();
    QCoro::Task<QStringList> getFavoriteServers();
    QCoro::Task<> addFavoriteServer(QString domain);
    QCoro::Task<> removeFavoriteServer(QString domain);
    QCoro::Task<> setConnectedSince(QDateTime time);
    QCoro::Task<std::optional<QDateTime>> getConnectedSince();
    QCoro::Task<> clearConnectedSince();
    QCoro::Task<QDateTime> connectedSinceOrNow();

    // Transport and switches
    QCoro::Task<> saveVpnTransport(QString token);
    QCoro::Task<std::optional<QString>> getVpnTransport();
    QCoro::Task<> saveOpenVPNProtocol(QString protocol);
    QCoro::Task<std::optional<QString>> getOpenVPNProtocol();
    QCoro::Task<> saveKillSwitch(bool enabled);
    QCoro::Task<bool> getKillSwitch();
    QCoro::Task<> setAutoConnect(bool enabled);
    QCoro::Task<bool> getAutoConnect();
    QCoro::Task<> setPathfinderPromoShown();
    QCoro::Task<bool> getPathfinderPromoShown();
    QCoro::Task<> setTrayHintShown();
    QCoro::Task<bool> getTrayHintShown();

    // Account
    QCoro::Task<> saveUserEmail(QString email);
    QCoro::Task<std::optional<QString>> getUserEmail();
    QCoro::Task<> clearUserEmail();
    QCoro::Task<> saveMembershipMetadata(QString expiresAt, std::optional<QString> productName,
                                         std::optional<QString> vpnProfile);
    QCoro::Task<std::optional<QString>> getMembershipExpiresAt();
    QCoro::Task<std::optional<QString>> getMembershipProductName();
    QCoro::Task<> clearMembershipMetadata();
    QCoro::Task<> setSignInMethod(QString method);
    QCoro::Task<> clearSignInMethod();
    QCoro::Task<> setAuthBaseUrl(QString origin);
    QCoro::Task<std::optional<QString>> getAuthBaseUrl();
    QCoro::Task<> clearAuthBaseUrl();
    QCoro::Task<> saveVpnUsername(QString username);
    QCoro::Task<StoredCredentials> getCredentials();
    QCoro::Task<> clearCredentials();
    QCoro::Task<> clearInsecurePassword();
    QCoro::Task<> setRememberMe(bool value);
    QCoro::Task<bool> getRememberMe();
};

// The text form of "connected_since": local time, ISO 8601 without a zone, with milliseconds.
QString connectedSinceText(const QDateTime& time);
// Lenient reading of that form; nothing for a text that does not parse.
std::optional<QDateTime> parseConnectedSince(const QString& text);

} // namespace quindle
