/*
 * Offers the preferences as named coroutines, each mapped to one or more keys of the process's
 * store. Small helpers settle what a missing value means: nothing for a text, false for a switch,
 * an empty list for a list. Each write, and each removal of a key that exists, saves the whole
 * file, so a method that touches several keys can stop partway when a save fails. QCoro tasks
 * start at once and nothing here waits for outside work, so a change is done when the call
 * returns, but a failure shows only when the task is awaited.
 */
#include "PreferencesManager.h"

#include "PreferenceEvents.h"
#include "PreferenceStore.h"
#include "core/Clock.h"

#include <initializer_list>

namespace quindle {

namespace {

PreferenceStore& store()
{
    return PreferenceStore::instance();
}

std::optional<QString> readText(const PreferenceKey& key)
{
    return store().read<QString>(key);
}

bool readBool(const PreferenceKey& key)
{
    return store().read<bool>(key).value_or(false);
}

void removeAll(std::initializer_list<PreferenceKey> keys)
{
    // Each key is its own save, in the order given; an absent key costs none. If a save fails, the
    // keys after it stay, so the order matters to callers.
    for (const PreferenceKey& key : keys)
        store().remove(key);
}

QStringList readList(const PreferenceKey& key)
{
    // A stored list with even one item that is not a text counts as another kind and reads as
    // empty.
    return store().read<QStringList>(key).value_or(QStringList());
}

} // namespace

QString connectedSinceText(const QDateTime& time)
{
    // The zone is dropped, so the text means the local time of whoever reads it. A time of 9:05:07
    // and 45 ms ends in T09:05:07.045.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseConnectedSince(const QString& text)
{
    // A text without a zone is taken as local time; one that names an offset is converted by the
    // return below. 10:00 marked Z becomes 12:00 on a machine two hours ahead of UTC.
    QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

QCoro::Task<> PreferencesManager::saveVpnConnectionState(QString domain, QString city, QString country,
                                                         QString countryCode, QString ip, QString name)
{
    store().write(prefs::connectedServer, domain);
    store().write(prefs::connectedServerName, name);
    store().write(prefs::connectedServerCc, countryCode);
    store().write(prefs::connectedServerCity, city);
    store().write(prefs::connectedServerCountry, country);
    store().write(prefs::connectedServerIp, ip);
    // The flag goes last: if an earlier save fails on a cleared record, it is still absent and
    // reads as not connected.
    store().write(prefs::isVpnConnected, true);
    co_return;
}

QCoro::Task<VpnConnectionRecord> PreferencesManager::getVpnConnectionState()
{
    VpnConnectionRecord record;
    // The flag does not gate the other fields: a server can be returned while this is false, and
    // each text may be missing on its own.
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
    // The flag is removed before the server keys, so a removal that fails later leaves a record
    // that reads as not connected.
    removeAll({prefs::connectedSince, prefs::isVpnConnected, prefs::connectedServer, prefs::connectedServerName,
               prefs::connectedServerCc, prefs::connectedServerCity, prefs::connectedServerCountry,
               prefs::connectedServerIp});
    co_return;
}

QCoro::Task<> PreferencesManager::saveLastSelectedServer(QString domain)
{
    store().write(prefs::lastSelectedServer, domain);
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
    // A domain already listed ends here without a save, which keeps duplicates out; the comparison
    // is case-sensitive.
    if (favourites.contains(domain))
        co_return;
    favourites.append(domain);
    store().write(prefs::favoriteServers, favourites);
}

QCoro::Task<> PreferencesManager::removeFavoriteServer(QString domain)
{
    QStringList favourites = readList(prefs::favoriteServers);
    // Takes out the first match only, which is enough for a list built by addFavoriteServer. With
    // no match the list is still saved, even an empty one.
    favourites.removeOne(domain);
    store().write(prefs::favoriteServers, favourites);
    co_return;
}

QCoro::Task<> PreferencesManager::setConnectedSince(QDateTime time)
{
    store().write(prefs::connectedSince, connectedSinceText(time));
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
    // The first call fixes the time and later ones return it until it is cleared. A stored text
    // that does not parse is replaced by the current time.
    if (std::optional<QDateTime> stored = co_await getConnectedSince())
        co_return *stored;
    // Stored with millisecond precision; hand back exactly what a later read will give.
    const QDateTime now = parseConnectedSince(connectedSinceText(localNow())).value();
    co_await setConnectedSince(now);
    co_return now;
}

QCoro::Task<> PreferencesManager::saveVpnTransport(QString token)
{
    store().write(prefs::vpnTransport, token);
    co_return;
}

QCoro::Task<std::optional<QString>> PreferencesManager::getVpnTransport()
{
    co_return readText(prefs::vpnTransport);
}

QCoro::Task<> PreferencesManager::saveOpenVPNProtocol(QString protocol)
{
    store().write(prefs::openvpnProtocol, protocol);
    co_return;
}

QCoro::Task<std::optional<QString>> PreferencesManager::getOpenVPNProtocol()
{
    co_return readText(prefs::openvpnProtocol);
}

QCoro::Task<> PreferencesManager::saveKillSwitch(bool enabled)
{
    store().write(prefs::killSwitchEnabled, enabled);
    // Reached only when the write did not throw. It fires on each save, even if the value is
    // unchanged.
    Q_EMIT PreferenceEvents::instance().killSwitchSaved(enabled);
    co_return;
}

QCoro::Task<bool> PreferencesManager::getKillSwitch()
{
    co_return readBool(prefs::killSwitchEnabled);
}

QCoro::Task<> PreferencesManager::setAutoConnect(bool enabled)
{
    store().write(prefs::autoConnectOnLaunch, enabled);
    co_return;
}

QCoro::Task<bool> PreferencesManager::getAutoConnect()
{
    co_return readBool(prefs::autoConnectOnLaunch);
}

QCoro::Task<> PreferencesManager::setPathfinderPromoShown()
{
    // Nothing in this class sets this back to false or removes it.
    store().write(prefs::pathfinderPromoShown, true);
    co_return;
}

QCoro::Task<bool> PreferencesManager::getPathfinderPromoShown()
{
    co_return readBool(prefs::pathfinderPromoShown);
}

QCoro::Task<> PreferencesManager::setTrayHintShown()
{
    store().write(prefs::trayHintShown, true);
    co_return;
}

QCoro::Task<bool> PreferencesManager::getTrayHintShown()
{
    co_return readBool(prefs::trayHintShown);
}

QCoro::Task<> PreferencesManager::saveUserEmail(QString email)
{
    store().write(prefs::userEmail, email);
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
    store().write(prefs::membershipExpiresAt, expiresAt);
    const std::pair<const PreferenceKey&, const std::optional<QString>&> optionals[] = {
        {prefs::membershipProductName, productName}, {prefs::membershipVpnProfile, vpnProfile}};
    // A missing value removes its key, so nothing from an earlier membership remains: a save with
    // a product name followed by one without leaves no name. An empty text is still a value and is
    // written.
    for (const auto& [key, value] : optionals) {
        if (value)
            store().write(key, *value);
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
    store().write(prefs::signInMethod, method);
    co_return;
}

QCoro::Task<> PreferencesManager::clearSignInMethod()
{
    store().remove(prefs::signInMethod);
    co_return;
}

QCoro::Task<> PreferencesManager::setAuthBaseUrl(QString origin)
{
    store().write(prefs::authBaseUrl, origin);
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
    store().write(prefs::username, username);
    co_return;
}

QCoro::Task<StoredCredentials> PreferencesManager::getCredentials()
{
    // Either half can be missing on its own.
    co_return StoredCredentials{readText(prefs::username), readText(prefs::password)};
}

QCoro::Task<> PreferencesManager::clearCredentials()
{
    removeAll({prefs::username, prefs::password});
    co_return;
}

QCoro::Task<> PreferencesManager::clearInsecurePassword()
{
    // The username stays, unlike with clearCredentials.
    store().remove(prefs::password);
    co_return;
}

QCoro::Task<> PreferencesManager::setRememberMe(bool value)
{
    store().write(prefs::rememberMe, value);
    co_return;
}

QCoro::Task<bool> PreferencesManager::getRememberMe()
{
    co_return readBool(prefs::rememberMe);
}

} // namespace quindle
