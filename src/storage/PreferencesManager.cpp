#include "PreferencesManager.h"

#include "PreferenceEvents.h"
#include "PreferenceStore.h"
#include "core/Clock.h"

#include <QJsonArray>

#include <initializer_list>

namespace quindle {

namespace {

PreferenceStore& store()
{
    return PreferenceStore::instance();
}

std::optional<QString> readText(const PreferenceKey& key)
{
    const QJsonValue value = store().read(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

bool readBool(const PreferenceKey& key)
{
    return store().read(key).toBool(false);
}

void writeText(const PreferenceKey& key, const QString& text)
{
    store().write(key, text);
}
void writeBool(const PreferenceKey& key, bool value)
{
    store().write(key, value);
}

void removeAll(std::initializer_list<PreferenceKey> keys)
{
    for (const PreferenceKey& key : keys)
        store().remove(key);
}

QStringList readList(const PreferenceKey& key)
{
    QStringList items;
    for (const QJsonValue& item : store().read(key).toArray())
        items.append(item.toString());
    return items;
}

void writeList(const PreferenceKey& key, const QStringList& items)
{
    store().write(key, QJsonArray::fromStringList(items));
}

} // namespace

QString connectedSinceText(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseConnectedSince(const QString& text)
{
    QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

QCoro::Task<> PreferencesManager::saveVpnConnectionState(QString domain, QString city, QString country,
                                                         QString countryCode, QString ip, QString name)
{
    writeText(prefs::connectedServer, domain);
    writeText(prefs::connectedServerName, name);
    writeText(prefs::connectedServerCc, countryCode);
    writeText(prefs::connectedServerCity, city);
    writeText(prefs::connectedServerCountry, country);
    writeText(prefs::connectedServerIp, ip);
    writeBool(prefs::isVpnConnected, true);
    co_return;
}

QCoro::Task<VpnConnectionRecord> PreferencesManager::getVpnConnectionState()
{
    VpnConnectionRecord record;
    record.isConnected = readBool(prefs::isVpnConnected);
    record.server = readText(prefs::connectedServer);
    record.name = readText(prefs::connectedServerName);
    record.countryCode = readText(prefs::connectedServerCc);
    record.city = readText(prefs::connectedServerCity);
    record.country = readText(prefs::connectedServerCountry);
    record.ip = readText(prefs::connectedServerIp);
    co_return record;
}

QCoro::Task<> PreferencesManager::clearVpnConnectionState()
{
    removeAll({prefs::connectedSince, prefs::isVpnConnected, prefs::connectedServer, prefs::connectedServerName,
               prefs::connectedServerCc, prefs::connectedServerCity, prefs::connectedServerCountry,
               prefs::connectedServerIp});
    co_return;
}

QCoro::Task<> PreferencesManager::saveLastSelectedServer(QString domain)
{
    writeText(prefs::lastSelectedServer, domain);
    co_return;
}

QCoro::Task<std::optional<QString>> PreferencesManager::loadLastSelectedServer()
{
    co_return readText(prefs::lastSelectedServer);
}

QCoro::Task<QStringList> PreferencesManager::getFavoriteServers()
{
    co_return readList(prefs::favoriteServers);
}

QCoro::Task<> PreferencesManager::addFavoriteServer(QString domain)
{
    QStringList favourites = readList(prefs::favoriteServers);
    if (favourites.contains(domain))
        co_return;
    favourites.append(domain);
    writeList(prefs::favoriteServers, favourites);
}

QCoro::Task<> PreferencesManager::removeFavoriteServer(QString domain)
{
    QStringList favourites = readList(prefs::favoriteServers);
    favourites.removeOne(domain);
    writeList(prefs::favoriteServers, favourites);
    co_return;
}

QCoro::Task<> PreferencesManager::setConnectedSince(QDateTime time)
{
    writeText(prefs::connectedSince, connectedSinceText(time));
    co_return;
}

QCoro::Task<std::optional<QDateTime>> PreferencesManager::getConnectedSince()
{
    const std::optional<QString> text = readText(prefs::connectedSince);
    co_return text ? parseConnectedSince(*text) : std::nullopt;
}

QCoro::Task<> PreferencesManager::clearConnectedSince()
{
    store().remove(prefs::connectedSince);
    co_return;
}

QCoro::Task<QDateTime> PreferencesManager::connectedSinceOrNow()
{
    if (std::optional<QDateTime> stored = co_await getConnectedSince())
        co_return *stored;
    // Stored with millisecond precision; hand back exactly what a later read will give.
    const QDateTime now = parseConnectedSince(connectedSinceText(localNow())).value();
    co_await setConnectedSince(now);
    co_return now;
}

QCoro::Task<> PreferencesManager::saveVpnTransport(QString token)
{
    writeText(prefs::vpnTransport, token);
    co_return;
}

QCoro::Task<std::optional<QString>> PreferencesManager::getVpnTransport()
{
    co_return readText(prefs::vpnTransport);
}

QCoro::Task<> PreferencesManager::saveOpenVPNProtocol(QString protocol)
{
    writeText(prefs::openvpnProtocol, protocol);
    co_return;
}

QCoro::Task<std::optional<QString>> PreferencesManager::getOpenVPNProtocol()
{
    co_return readText(prefs::openvpnProtocol);
}

QCoro::Task<> PreferencesManager::saveKillSwitch(bool enabled)
{
    writeBool(prefs::killSwitchEnabled, enabled);
    Q_EMIT PreferenceEvents::instance().killSwitchSaved(enabled);
    co_return;
}

QCoro::Task<bool> PreferencesManager::getKillSwitch()
{
    co_return readBool(prefs::killSwitchEnabled);
}

QCoro::Task<> PreferencesManager::setAutoConnect(bool enabled)
{
    writeBool(prefs::autoConnectOnLaunch, enabled);
    co_return;
}

QCoro::Task<bool> PreferencesManager::getAutoConnect()
{
    co_return readBool(prefs::autoConnectOnLaunch);
}

QCoro::Task<> PreferencesManager::setPathfinderPromoShown()
{
    writeBool(prefs::pathfinderPromoShown, true);
    co_return;
}

QCoro::Task<bool> PreferencesManager::getPathfinderPromoShown()
{
    co_return readBool(prefs::pathfinderPromoShown);
}

QCoro::Task<> PreferencesManager::setTrayHintShown()
{
    writeBool(prefs::trayHintShown, true);
    co_return;
}

QCoro::Task<bool> PreferencesManager::getTrayHintShown()
{
    co_return readBool(prefs::trayHintShown);
}

QCoro::Task<> PreferencesManager::saveUserEmail(QString email)
{
    writeText(prefs::userEmail, email);
    co_return;
}

QCoro::Task<std::optional<QString>> PreferencesManager::getUserEmail()
{
    co_return readText(prefs::userEmail);
}

QCoro::Task<> PreferencesManager::clearUserEmail()
{
    store().remove(prefs::userEmail);
    co_return;
}

QCoro::Task<> PreferencesManager::saveMembershipMetadata(QString expiresAt, std::optional<QString> productName,
                                                         std::optional<QString> vpnProfile)
{
    writeText(prefs::membershipExpiresAt, expiresAt);
    const std::pair<const PreferenceKey&, const std::optional<QString>&> optionals[] = {
        {prefs::membershipProductName, productName}, {prefs::membershipVpnProfile, vpnProfile}};
    for (const auto& [key, value] : optionals) {
        if (value)
            writeText(key, *value);
        else
            store().remove(key);
    }
    co_return;
}

QCoro::Task<std::optional<QString>> PreferencesManager::getMembershipExpiresAt()
{
    co_return readText(prefs::membershipExpiresAt);
}

QCoro::Task<std::optional<QString>> PreferencesManager::getMembershipProductName()
{
    co_return readText(prefs::membershipProductName);
}

QCoro::Task<> PreferencesManager::clearMembershipMetadata()
{
    removeAll({prefs::membershipExpiresAt, prefs::membershipProductName, prefs::membershipVpnProfile});
    co_return;
}

QCoro::Task<> PreferencesManager::setSignInMethod(QString method)
{
    writeText(prefs::signInMethod, method);
    co_return;
}

QCoro::Task<> PreferencesManager::clearSignInMethod()
{
    store().remove(prefs::signInMethod);
    co_return;
}

QCoro::Task<> PreferencesManager::setAuthBaseUrl(QString origin)
{
    writeText(prefs::authBaseUrl, origin);
    co_return;
}

QCoro::Task<std::optional<QString>> PreferencesManager::getAuthBaseUrl()
{
    co_return readText(prefs::authBaseUrl);
}

QCoro::Task<> PreferencesManager::clearAuthBaseUrl()
{
    store().remove(prefs::authBaseUrl);
    co_return;
}

QCoro::Task<> PreferencesManager::saveVpnUsername(QString username)
{
    writeText(prefs::username, username);
    co_return;
}

QCoro::Task<StoredCredentials> PreferencesManager::getCredentials()
{
    co_return StoredCredentials{readText(prefs::username), readText(prefs::password)};
}

QCoro::Task<> PreferencesManager::clearCredentials()
{
    removeAll({prefs::username, prefs::password});
    co_return;
}

QCoro::Task<> PreferencesManager::clearInsecurePassword()
{
    store().remove(prefs::password);
    co_return;
}

QCoro::Task<> PreferencesManager::setRememberMe(bool value)
{
    writeBool(prefs::rememberMe, value);
    co_return;
}

QCoro::Task<bool> PreferencesManager::getRememberMe()
{
    co_return readBool(prefs::rememberMe);
}

} // namespace quindle
