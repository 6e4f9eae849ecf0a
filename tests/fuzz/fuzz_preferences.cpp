// The preference file's load over any bytes on disk: a damaged file is refused with a Failure, never
// more; every key reads as its own kind or as absent; and what is saved loads back the same, so a file
// the client wrote can never become one it refuses.

#include "FuzzTarget.h"
#include "core/Failure.h"
#include "storage/PreferenceKeys.h"
#include "storage/PreferenceStore.h"

#include <QJsonArray>

using namespace quindle;

namespace {

const PreferenceKey everyKey[] = {
    prefs::vpnTransport,
    prefs::openvpnProtocol,
    prefs::killSwitchEnabled,
    prefs::autoConnectOnLaunch,
    prefs::favoriteServers,
    prefs::lastSelectedServer,
    prefs::isVpnConnected,
    prefs::connectedServer,
    prefs::connectedServerName,
    prefs::connectedServerCc,
    prefs::connectedServerCity,
    prefs::connectedServerCountry,
    prefs::connectedServerIp,
    prefs::connectedSince,
    prefs::userEmail,
    prefs::username,
    prefs::password,
    prefs::rememberMe,
    prefs::membershipExpiresAt,
    prefs::membershipProductName,
    prefs::membershipVpnProfile,
    prefs::signInMethod,
    prefs::authBaseUrl,
    prefs::pathfinderPromoShown,
    prefs::trayHintShown,
};

bool ofItsKind(const QJsonValue& value, PreferenceKey::Kind kind)
{
    if (value.isUndefined())
        return true;
    switch (kind) {
    case PreferenceKey::Kind::Text:
        return value.isString();
    case PreferenceKey::Kind::Boolean:
        return value.isBool();
    case PreferenceKey::Kind::TextList:
        for (const QJsonValue& item : value.toArray())
            if (!item.isString())
                return false;
        return value.isArray();
    }
    return false;
}

} // namespace

QUINDLE_FUZZ_TARGET(preferences)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QJsonObject document;
    try {
        document = PreferenceStore::parseDocument(bytes, QStringLiteral("preferences.json"));
    } catch (const Failure&) {
        return 0;
    }
    for (const PreferenceKey& key : everyKey)
        FUZZ_CHECK(ofItsKind(PreferenceStore::valueIn(document, key), key.kind));
    // A write changes one key and saves the whole document.
    document.insert(QLatin1String(prefs::lastSelectedServer.name), QStringLiteral("de1.example.net"));
    const QByteArray saved = PreferenceStore::serialize(document);
    QJsonObject loaded;
    try {
        loaded = PreferenceStore::parseDocument(saved, QStringLiteral("preferences.json"));
    } catch (const Failure&) {
        FUZZ_CHECK(!"a saved document loads again");
    }
    FUZZ_CHECK(loaded == document);
    return 0;
}
