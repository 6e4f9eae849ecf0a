/*
 * Exercises PreferencesManager and the PreferenceStore beneath it against a real file on disk,
 * checking what a caller reads back and often the saved bytes too. The store is one object shared
 * by the whole process and is called directly, while the manager's calls go through await to yield
 * a plain value. Because the tests share that store and its file, init removes the file and
 * unloads the store before each test or data row. A test that needs particular contents plants
 * them with writeFile while nothing is loaded, and calls unload when the next read must come from
 * disk and not from memory.
 */
#include "PreferenceReading.h"
#include "TestSupport.h"
#include "core/Clock.h"
#include "core/Failure.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

using namespace quindle;
using test::await;

namespace {

// Builds a text from raw UTF-16 code units, so that rows can hold lone surrogates, noncharacters
// and NUL. The length comes from the list, not from a terminator: {0, 'n'} gives a text of two
// characters.
QString utf16(std::initializer_list<char16_t> units)
{
    // The cast relies on QChar being a single 16-bit unit, as char16_t is. The constructor copies
    // the units, so the result outlives the initializer list.
    return QString(reinterpret_cast<const QChar*>(units.begin()), qsizetype(units.size()));
}

// What a surrogate without its pair is expected to read as. Being a QChar, it joins with a QString
// by +, and QString(2, replacement) gives two of them.
const QChar replacement = QChar::ReplacementCharacter;

// A preference file as an earlier build saved it.
QByteArray earlierFile()
{
    // The ":/" prefix names a Qt resource built into the test, so no working directory matters. A
    // resource that cannot be opened comes back as empty bytes, not as a failure at this point.
    QFile file(QStringLiteral(":/fixtures/earlier-preferences.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots by name. A slot ending in _data fills a table first, and its
// namesake then runs once per row. The static helpers are not slots, so they are not run as tests.
class PreferencesTest : public QObject {
    Q_OBJECT

    static QByteArray fileBytes()
    {
        // Goes round the store, so the result is what was really saved and not what is held in
        // memory. A missing file and an empty one both give empty bytes.
        QFile file(PreferenceStore::instance().filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Replaces the whole file without telling the store, so use it before the first read or after
    // unload.
    static void writeFile(const QByteArray& bytes)
    {
        QFile file(PreferenceStore::instance().filePath());
        // Opening a file for writing does not create its folder, which may not exist before the
        // first save.
        QDir().mkpath(QFileInfo(file).path());
        // QVERIFY returns from the function it stands in, which is why this helper returns void. A
        // failure here marks the test as failed, but the caller carries on.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is closed, and so flushed, when it goes out of scope on return. The store can
        // then read the complete bytes.
        file.write(bytes);
    }

private Q_SLOTS:
    void init()
    {
        QFile::remove(PreferenceStore::instance().filePath());
        // Without this the store could still answer with the previous test's values, although
        // their file is gone.
        PreferenceStore::instance().unload();
    }

    // With no file at all, switches read as false, the list as empty, and texts and times as no
    // value. None of these reads may fail.
    void absentKeysGiveTheirDefaults()
    {
        PreferencesManager prefs;
        QCOMPARE(await(prefs.getFavoriteServers()), QStringList());
        QCOMPARE(await(prefs.getKillSwitch()), false);
        QCOMPARE(await(prefs.getAutoConnect()), false);
        QCOMPARE(await(prefs.getRememberMe()), false);
        QCOMPARE(await(prefs.getTrayHintShown()), false);
        QCOMPARE(await(prefs.getPathfinderPromoShown()), false);
        QVERIFY(!await(prefs.getVpnTransport()));
        QVERIFY(!await(prefs.getConnectedSince()));
        const VpnConnectionRecord record = await(prefs.getVpnConnectionState());
        QVERIFY(!record.isConnected);
        QVERIFY(!record.server && !record.ip);
        QVERIFY(!QFile::exists(PreferenceStore::instance().filePath())); // reading writes nothing
    }

    void valueOfTheWrongKindCountsAsAbsent()
    {
        // This is valid JSON with the wrong types: a text for a switch, a number among the texts
        // of a list, and a switch for a text. The list is dropped whole, so ["a", 3] reads as
        // empty and not as ["a"].
        writeFile(R"({"kill_switch_enabled": "yes", "favoriteServers": ["a", 3], "vpn_transport": true})");
        PreferencesManager prefs;
        QCOMPARE(await(prefs.getKillSwitch()), false);
        QCOMPARE(await(prefs.getFavoriteServers()), QStringList());
        QVERIFY(!await(prefs.getVpnTransport()));
    }

    void favourites()
    {
        PreferencesManager prefs;
        await(prefs.addFavoriteServer(QStringLiteral("b.example")));
        await(prefs.addFavoriteServer(QStringLiteral("a.example")));
        const QByteArray before = fileBytes();
        await(prefs.addFavoriteServer(QStringLiteral("b.example")));
        // Equal bytes show that adding a server already listed neither repeats it nor moves it to
        // the end.
        QCOMPARE(fileBytes(), before);
        // The list keeps the order of adding. Sorted, a.example would have come first.
        QCOMPARE(await(prefs.getFavoriteServers()),
                 (QStringList{QStringLiteral("b.example"), QStringLiteral("a.example")}));

        // The list handed out is the caller's own.
        QStringList mine = await(prefs.getFavoriteServers());
        mine.clear();
        QCOMPARE(await(prefs.getFavoriteServers()).size(), 2);

        // Removing a server that is not listed is no error and leaves the others in place.
        await(prefs.removeFavoriteServer(QStringLiteral("nowhere.example")));
        QCOMPARE(await(prefs.getFavoriteServers()).size(), 2);
        await(prefs.removeFavoriteServer(QStringLiteral("b.example")));
        QCOMPARE(await(prefs.getFavoriteServers()), QStringList{QStringLiteral("a.example")});
    }

    void connectionRecordRoundTripAndClear()
    {
        PreferencesManager prefs;
        // The arguments run server, city, country, country code, address, name. All are texts, so
        // the compiler cannot notice two being swapped; the distinct values let the checks below
        // do so.
        await(prefs.saveVpnConnectionState(QStringLiteral("de1.example"), QStringLiteral("Frankfurt"),
                                           QStringLiteral("Germany"), QStringLiteral("DE"), QStringLiteral("10.0.0.1"),
                                           QStringLiteral("Germany #1")));
        await(prefs.setConnectedSince(QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9, 123))));
        // A fresh manager sees what the other one saved, so the record does not live in the
        // manager object.
        VpnConnectionRecord record = await(PreferencesManager().getVpnConnectionState());
        QVERIFY(record.isConnected);
        QCOMPARE(record.server, QStringLiteral("de1.example"));
        QCOMPARE(record.name, QStringLiteral("Germany #1"));
        QCOMPARE(record.countryCode, QStringLiteral("DE"));
        QCOMPARE(record.city, QStringLiteral("Frankfurt"));
        QCOMPARE(record.country, QStringLiteral("Germany"));
        QCOMPARE(record.ip, QStringLiteral("10.0.0.1"));
        // Pins the stored form itself: ISO 8601 with milliseconds and no zone suffix.
        // connectedSinceReading uses the same form as its input.
        QVERIFY(fileBytes().contains("\"connected_since\": \"2025-03-05T14:07:09.123\""));

        await(prefs.clearVpnConnectionState());
        record = await(prefs.getVpnConnectionState());
        QVERIFY(!record.isConnected);
        QVERIFY(!record.server && !record.name && !record.countryCode && !record.city && !record.country && !record.ip);
        // The time was set by a call of its own, yet clearing the connection record removes it
        // too.
        QVERIFY(!await(prefs.getConnectedSince()));
    }

    void connectedSinceOrNowIsStable()
    {
        const QDateTime fixed(QDate(2026, 12, 15), QTime(6, 30, 0, 250));
        QDateTime clock = fixed;
        // The lambda captures clock by reference, so assigning to clock moves the time that the
        // manager sees. clock is declared first and therefore outlives the override.
        ClockOverride now([&] { return clock; });
        PreferencesManager prefs;
        // Nothing is stored yet, so this call takes the current time and keeps it for later calls.
        const QDateTime first = await(prefs.connectedSinceOrNow());
        clock = fixed.addSecs(90);
        // The clock now says 06:31:30.250, but the answer is still the stored 06:30:00.250.
        QCOMPARE(await(prefs.connectedSinceOrNow()), first);
        QCOMPARE(first, fixed);
        await(prefs.clearConnectedSince());
        // With the stored time cleared, the next call starts afresh from the clock, at
        // 06:31:30.250.
        QCOMPARE(await(prefs.connectedSinceOrNow()), fixed.addSecs(90));
    }

    void connectedSinceReading_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDateTime>("read");
        const QDateTime base(QDate(2025, 3, 5), QTime(14, 7, 9, 123));
        QTest::newRow("milliseconds") << QStringLiteral("2025-03-05T14:07:09.123") << base;
        // QDateTime holds milliseconds, so .123456 reads as .123 and the remaining digits are
        // dropped.
        QTest::newRow("microseconds") << QStringLiteral("2025-03-05T14:07:09.123456") << base;
        // Without a fraction the time is 14:07:09.000, which is base less its 123 milliseconds.
        QTest::newRow("whole seconds") << QStringLiteral("2025-03-05T14:07:09") << base.addMSecs(-123);
        QTest::newRow("garbage") << QStringLiteral("yesterday") << QDateTime();
        QTest::newRow("empty") << QString() << QDateTime();
    }
    void connectedSinceReading()
    {
        QFETCH(QString, stored);
        QFETCH(QDateTime, read);
        // Written with Qt's JSON classes and not through the store, so the stored text can be one
        // that setConnectedSince would not produce.
        writeFile(QJsonDocument(QJsonObject{{QStringLiteral("connected_since"), stored}}).toJson());
        const std::optional<QDateTime> since = await(PreferencesManager().getConnectedSince());
        // No value is turned into an invalid QDateTime, which is how the table marks a text that
        // gives no time.
        QCOMPARE(since.value_or(QDateTime()), read);
    }

    void membershipMetadataWithoutProductNameRemovesIt()
    {
        PreferencesManager prefs;
        await(prefs.saveMembershipMetadata(QStringLiteral("2027-01-01T00:00:00Z"), QStringLiteral("Pro"),
                                           QStringLiteral("profile")));
        QCOMPARE(await(prefs.getMembershipProductName()), QStringLiteral("Pro"));
        // A nullopt removes the stored key. It does not mean "leave as it was", so "Pro" from the
        // earlier call must not survive beside the new expiry date.
        await(prefs.saveMembershipMetadata(QStringLiteral("2028-01-01T00:00:00Z"), std::nullopt, std::nullopt));
        QVERIFY(!await(prefs.getMembershipProductName()));
        QCOMPARE(await(prefs.getMembershipExpiresAt()), QStringLiteral("2028-01-01T00:00:00Z"));
        // Looking in the raw bytes shows that the key itself is gone, not merely that it reads as
        // absent.
        QVERIFY(!fileBytes().contains("membership_vpn_profile"));
    }

    void logOutKeepsWhatItMustKeep()
    {
        // Signed in, with a plain-text password left behind by an older version.
        writeFile(R"({"password": "old-plain"})");
        PreferencesManager prefs;
        await(prefs.saveVpnTransport(QStringLiteral("vless")));
        await(prefs.saveOpenVPNProtocol(QStringLiteral("TCP")));
        await(prefs.saveKillSwitch(true));
        await(prefs.setAutoConnect(true));
        await(prefs.addFavoriteServer(QStringLiteral("fav.example")));
        await(prefs.saveLastSelectedServer(QStringLiteral("last.example")));
        await(prefs.setPathfinderPromoShown());
        await(prefs.setTrayHintShown());
        await(prefs.saveVpnUsername(QStringLiteral("vpnuser")));
        // Shows that the password can be found before the log-out. Without this, its absence
        // afterwards would prove little.
        QCOMPARE(await(prefs.getCredentials()).password, QStringLiteral("old-plain"));
        await(prefs.saveUserEmail(QStringLiteral("me@example.com")));
        await(prefs.saveMembershipMetadata(QStringLiteral("2027-01-01"), QStringLiteral("Pro"), QStringLiteral("p")));
        await(prefs.setSignInMethod(QStringLiteral("web")));
        await(prefs.setAuthBaseUrl(QStringLiteral("https://api.example")));
        await(prefs.saveVpnConnectionState(QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("co"),
                                           QStringLiteral("CC"), QStringLiteral("ip"), QStringLiteral("n")));

        // The log-out sequence.
        await(prefs.clearCredentials());
        // This writes a value and does not remove the key, which is why rememberMe is among the
        // keys expected to remain although it was not set earlier.
        await(prefs.setRememberMe(false));
        await(prefs.clearVpnConnectionState());
        await(prefs.clearMembershipMetadata());
        await(prefs.clearSignInMethod());
        await(prefs.clearUserEmail());
        // The second call finds the record already cleared and must still succeed.
        await(prefs.clearVpnConnectionState());
        await(prefs.clearAuthBaseUrl());

        // Makes the getters at the end of the test answer from the file that the log-out left
        // behind.
        PreferenceStore::instance().unload();
        const QJsonObject left = QJsonDocument::fromJson(fileBytes()).object();
        QStringList keys = left.keys();
        keys.sort();
        // The complete key list is compared, so a key that wrongly outlives the log-out fails here
        // just as a lost one does. Keep the expected names in sorted order when adding one.
        QCOMPARE(keys, (QStringList{QStringLiteral("autoConnectOnLaunch"), QStringLiteral("favoriteServers"),
                                    QStringLiteral("kill_switch_enabled"), QStringLiteral("lastSelectedServer"),
                                    QStringLiteral("openvpn_protocol"), QStringLiteral("pathfinder_promo_shown"),
                                    QStringLiteral("rememberMe"), QStringLiteral("tray_hint_shown"),
                                    QStringLiteral("vpn_transport")}));
        QCOMPARE(await(prefs.getVpnTransport()), QStringLiteral("vless"));
        QCOMPARE(await(prefs.getFavoriteServers()), QStringList{QStringLiteral("fav.example")});
    }

    void damagedFileIsAnErrorAndIsLeftAlone()
    {
        // Neither the list nor the object is closed, so the text does not parse, although its
        // first entry looks usable.
        const QByteArray damaged = R"({"vpn_transport": "vless", "favoriteServers": [)";
        writeFile(damaged);
        PreferencesManager prefs;
        QVERIFY(test::holds<Failure>(test::failureOf(prefs.getKillSwitch())));
        // A save has to fail as well. Starting from an empty document would overwrite whatever
        // could still be rescued from the file.
        QVERIFY(test::holds<Failure>(test::failureOf(prefs.saveKillSwitch(true))));
        QCOMPARE(fileBytes(), damaged);

        // Once mended, the next operation loads it.
        writeFile(R"({"vpn_transport": "vless"})");
        // No unload is needed before this read: a failed load leaves nothing behind that would
        // stop the store from trying the file again.
        QCOMPARE(await(prefs.getVpnTransport()), QStringLiteral("vless"));
    }

    // A change that cannot be saved is not kept in memory either: what is read afterwards is what the
    // file holds, and the next change that can be saved does not carry the failed one with it.
    void aChangeThatCannotBeSavedIsNotKept_data()
    {
        QTest::addColumn<bool>("removing");
        QTest::newRow("a value written") << false;
        QTest::newRow("a value removed") << true;
    }
    void aChangeThatCannotBeSavedIsNotKept()
    {
        QFETCH(bool, removing);
        PreferenceStore& store = PreferenceStore::instance();
        // Puts a known value both on disk and in memory, so there is something to fall back to
        // when the next change fails.
        store.write(prefs::vpnTransport, QStringLiteral("vless"));
        const QString folder = QFileInfo(store.filePath()).path();
        // The folder turned into a file: nothing can be saved there, not even as root.
        QVERIFY(QDir(folder).removeRecursively());
        {
            QFile blocker(folder);
            // Opening for writing creates the file that takes the folder's name. The enclosing
            // block closes it before the store tries to save.
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // The folder comes back however the test ends; the next tests of this home need it.
        auto unblock = qScopeGuard([&folder] {
            // Removes the path only while it is the blocking file. A real folder is left as it is.
            if (QFileInfo(folder).isFile())
                QFile::remove(folder);
        });
        bool failed = false;
        try {
            if (removing)
                store.remove(prefs::vpnTransport);
            else
                store.write(prefs::vpnTransport, QStringLiteral("hysteria2"));
        } catch (const Failure&) {
            failed = true;
        }
        QVERIFY(failed);
        // The folder and its file are gone by now, so this value comes from memory. It must be the
        // old one: neither "hysteria2" nor absent.
        QCOMPARE(store.read<QString>(prefs::vpnTransport), QStringLiteral("vless"));

        // From here the test removes the blocker itself, so that the removal can be checked and is
        // done before the next save.
        unblock.dismiss();
        QVERIFY(QFile::remove(folder));
        // The folder does not exist at this moment, so the store has to create it. The save writes
        // the whole document, which brings "vless" back to disk along with the new switch.
        store.write(prefs::killSwitchEnabled, true);
        // Forces both reads below to come from the file, which shows what the successful save
        // really contained.
        store.unload();
        QCOMPARE(store.read<QString>(prefs::vpnTransport), QStringLiteral("vless"));
        QCOMPARE(store.read<bool>(prefs::killSwitchEnabled), true);
    }

    // A file saved by an earlier build, which kept it with Qt's JSON writer: every key reads as it read
    // there, but for a surrogate without its pair, which reads as U+FFFD.
    void anEarlierBuildsFileReadsTheSame_data()
    {
        // An invalid QVariant stands for no value, whether the key is missing from the file or
        // holds another kind.
        QTest::addColumn<QVariant>("expected");
        const auto text = [](const QString& value) { return QVariant(value); };
        const std::pair<const char*, QVariant> rows[] = {
            {"vpn_transport", text(QStringLiteral("vless"))},
            {"openvpn_protocol", QVariant()}, // a list under a text's key
            {"kill_switch_enabled", true},
            {"autoConnectOnLaunch", false},
            {"favoriteServers",
             QStringList{QStringLiteral("b.example"), QStringLiteral("a.example"), QStringLiteral("zürich-1.example")}},
            {"lastSelectedServer", text(QStringLiteral("a.example"))},
            {"isVpnConnected", true},
            {"connectedServer", text(QStringLiteral("de1.example"))},
            {"connectedServerName", text(QStringLiteral("🇩🇪 Germany #1"))},
            {"connectedServerCc", text(QStringLiteral("DE"))},
            {"connectedServerCity", text(QStringLiteral("Zürich \"Altstadt\" \\ 東京"))},
            {"connectedServerCountry", text(QLatin1String(""))},
            {"connected_server_ip", text(QStringLiteral("10.0.0.1"))},
            {"connected_since", text(QStringLiteral("2025-03-05T14:07:09.123"))},
            {"user_email", text(QStringLiteral("me+tab\t/new\nline@example.com"))},
            {"username", text(utf16({0, 'n', 'u', 'l', 0x01, 0x1f, 0x7f}))},
            {"password", text(replacement + QStringLiteral("lone") + replacement)},
            {"rememberMe", QVariant()}, // a text under a switch's key
            {"membership_expires_at", text(QStringLiteral("2027-01-01T00:00:00Z"))},
            {"membership_product_name", text(utf16({'P', 'r', 'o', 0x2028, 0xfeff, 0xffff}))},
            {"membership_vpn_profile", QVariant()},
            {"sign_in_method", QVariant()},
            {"auth_base_url", QVariant()},
            {"pathfinder_promo_shown", false},
            {"tray_hint_shown", QVariant()},
        };
        // Ties the table to the list of known keys: a key added to prefs::all fails here until it
        // has a row.
        QCOMPARE(std::size(rows), std::size(prefs::all));
        // The row's name is the key's name, and the test finds its key again through the data tag.
        for (const auto& [name, expected] : rows)
            QTest::newRow(name) << expected;
    }
    void anEarlierBuildsFileReadsTheSame()
    {
        QFETCH(QVariant, expected);
        writeFile(earlierFile());
        // qstrcmp compares the characters. Comparing the two pointers would fail even for equal
        // names.
        const auto key = std::find_if(std::begin(prefs::all), std::end(prefs::all), [](const PreferenceKey& k) {
            return qstrcmp(k.name, QTest::currentDataTag()) == 0;
        });
        // Catches a row whose name matches no known key, and guards the dereference of key below.
        QVERIFY(key != std::end(prefs::all));
        std::optional<PreferenceValue> value;
        // Reads from the store's map of values and not through the manager's getters, so one check
        // serves texts, switches and lists alike.
        QVERIFY_THROWS_NO_EXCEPTION(value = PreferenceStore::instance().values().value(*key));
        QCOMPARE(test::asVariant(value), expected);
    }

    // A change saved over such a file keeps everything else in it, keys and values this build does not
    // know included, as plain indented JSON that an earlier build reads.
    void aChangeToAnEarlierBuildsFileKeepsTheRest()
    {
        writeFile(earlierFile());
        QVERIFY_THROWS_NO_EXCEPTION(await(PreferencesManager().saveLastSelectedServer(QStringLiteral("b.example"))));

        const QByteArray saved = fileBytes();
        // Pins the layout: four spaces of indentation and autoConnectOnLaunch as the first key.
        QVERIFY(saved.startsWith("{\n    \"autoConnectOnLaunch\": false,\n"));
        QVERIFY(saved.endsWith("\n}\n"));
        QJsonParseError error{};
        // Qt's own parser takes the part of the earlier build, which must be able to read what is
        // saved now.
        const QJsonObject read = QJsonDocument::fromJson(saved, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QJsonObject expected = QJsonDocument::fromJson(earlierFile()).object();
        // Makes sure the fixture really holds a key that is not among the known ones. Otherwise
        // the comparison below would not show that such keys are kept.
        QVERIFY(expected.contains(QLatin1String("future_object")));
        expected.insert(QLatin1String("lastSelectedServer"), QStringLiteral("b.example"));
        // Besides the changed key, this is the one permitted difference: the fixture's lone
        // surrogates are saved as U+FFFD.
        expected.insert(QLatin1String("password"), replacement + QStringLiteral("lone") + replacement);
        QCOMPARE(read, expected);
    }

    // Qt's writer put a surrogate without its pair as an escape, which the JSON reader refuses: the
    // file loads all the same, with each such escape read as U+FFFD and every other one as it was.
    void escapedSurrogatesInAnEarlierFile_data()
    {
        QTest::addColumn<QByteArray>("escaped");
        QTest::addColumn<QString>("read");
        // The raw literals keep the backslashes, so the file receives the escape sequence itself
        // and not the character it stands for.
        QTest::newRow("alone") << QByteArray(R"(\ud800)") << QString(replacement);
        // An escape takes exactly four hex digits, so the x after it is an ordinary letter and
        // must survive.
        QTest::newRow("capitals, then a letter") << QByteArray(R"(\uD800x)") << replacement + QStringLiteral("x");
        // Both halves are present but in the wrong order, so they form no pair and each becomes
        // its own U+FFFD.
        QTest::newRow("low before high") << QByteArray(R"(\udc00\ud800)") << QString(2, replacement);
        QTest::newRow("high before an escaped letter")
            << QByteArray(R"(\udbff\u0041)") << replacement + QStringLiteral("A");
        // High then low is a proper pair, here U+1F1E9, and has to come through unchanged.
        QTest::newRow("a pair") << QByteArray(R"(\ud83c\udde9)") << utf16({0xd83c, 0xdde9});
        QTest::newRow("an escaped backslash") << QByteArray(R"(\\ud800)") << QStringLiteral("\\ud800");
        // The backslash before the quote belongs to the quote, so the one after it starts a new
        // escape, which does need replacing.
        QTest::newRow("after an escaped quote") << QByteArray(R"(\"\udc00)") << QStringLiteral("\"") + replacement;
    }
    void escapedSurrogatesInAnEarlierFile()
    {
        QFETCH(QByteArray, escaped);
        // The same text goes in as a list entry and as a plain value, so both places are covered.
        writeFile("{\n    \"favoriteServers\": [\n        \"" + escaped + "\"\n    ],\n    \"user_email\": \"" +
                  escaped + "\"\n}\n");
        PreferencesManager prefs;
        std::optional<QString> email;
        QVERIFY_THROWS_NO_EXCEPTION(email = await(prefs.getUserEmail()));
        // The fallback text matches no row, so a missing key cannot pass for a value that was
        // read.
        QTEST(email.value_or(QStringLiteral("absent")), "read");
        // value(0) gives an empty text for an empty list, so a lost entry shows as a failed
        // comparison and not as an out-of-range access.
        QTEST(await(prefs.getFavoriteServers()).value(0), "read");
    }

    // UTF-8 has no form for a surrogate without its pair: saving a text that holds one still succeeds,
    // and the text reads back, in this process and the next and in an earlier build, with U+FFFD in
    // its place. Every other character is kept as it is.
    void anyTextCanBeSaved_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        QTest::newRow("high surrogate at the end") << utf16({'a', 0xd800}) << QStringLiteral("a") + replacement;
        QTest::newRow("low surrogate first") << utf16({0xdc00, 'b'}) << replacement + QStringLiteral("b");
        // The units of a valid pair, swapped: neither can join the other, so two replacements are
        // expected, not one.
        QTest::newRow("a pair the wrong way round") << utf16({0xde00, 0xd83d}) << QString(2, replacement);
        QTest::newRow("a pair") << QStringLiteral("🇩🇪") << QStringLiteral("🇩🇪");
        // These need escaping in JSON or are easily lost, such as the leading NUL. Written and
        // read are identical because nothing here may change.
        QTest::newRow("controls, quote, backslash")
            << utf16({0, 0x01, 0x1f, 0x7f, '"', '\\', '/'}) << utf16({0, 0x01, 0x1f, 0x7f, '"', '\\', '/'});
        QTest::newRow("noncharacters, separators")
            << utf16({0xffff, 0xfffe, 0xfeff, 0x2028, 0x2029}) << utf16({0xffff, 0xfffe, 0xfeff, 0x2028, 0x2029});
    }
    void anyTextCanBeSaved()
    {
        QFETCH(QString, written);
        QFETCH(QString, read);
        PreferencesManager prefs;
        QVERIFY_THROWS_NO_EXCEPTION(await(prefs.saveUserEmail(written)));
        QVERIFY_THROWS_NO_EXCEPTION(await(prefs.addFavoriteServer(written)));
        // Read before unload: the text in memory already has the replacement, so the answer does
        // not change after a restart.
        QCOMPARE(await(prefs.getUserEmail()), read);
        PreferenceStore::instance().unload();
        QCOMPARE(await(prefs.getUserEmail()), read);
        QCOMPARE(await(prefs.getFavoriteServers()), QStringList{read});
        // Reads the file with Qt's parser, as an earlier build would, and expects the same text
        // from it.
        const QJsonObject earlier = QJsonDocument::fromJson(fileBytes()).object();
        QCOMPARE(earlier.value(QLatin1String("user_email")).toString(), read);
    }

    void valuesSurviveANewProcess()
    {
        PreferencesManager prefs;
        await(prefs.saveVpnTransport(QStringLiteral("hysteria2")));
        await(prefs.saveKillSwitch(true));
        await(prefs.addFavoriteServer(QStringLiteral("x.example")));
        // Stands in for a restart, since the shared store lives as long as the process does.
        PreferenceStore::instance().unload();
        QCOMPARE(await(prefs.getVpnTransport()), QStringLiteral("hysteria2"));
        QCOMPARE(await(prefs.getKillSwitch()), true);
        QCOMPARE(await(prefs.getFavoriteServers()), QStringList{QStringLiteral("x.example")});
        // No temporary file is left beside the settings.
        QCOMPARE(QDir(QFileInfo(PreferenceStore::instance().filePath()).path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("preferences.json")});
    }
};

// Provides a main with a QCoreApplication and no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
