#include "core/MemoryRelease.h"
#include "theme/Fonts.h"
#include "widgets/CountryCodes.h"
#include "widgets/FlagCache.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

using namespace quindle;

namespace {
QSet<QString> compiledFlags()
{
    initAssets();
    QSet<QString> codes;
    // The flags are compiled in as the pictures recorded from their SVG files.
    for (const QString& file : QDir(QStringLiteral(":/assets/flags/4x3")).entryList({QStringLiteral("*.qpic")}))
        codes.insert(file.chopped(5));
    return codes;
}
} // namespace

class FlagsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only a country's own code gets its flag; the rest get the grey box.
    void flagOnlyForACountry_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("flag");
        QTest::newRow("us") << "us" << true;
        QTest::newRow("GB upper case") << "GB" << true;
        QTest::newRow("gb lower case") << "gb" << true;
        QTest::newRow("Gb mixed case") << "Gb" << true;
        QTest::newRow("Antarctica") << "AQ" << true;
        QTest::newRow("Aland") << "AX" << true;
        QTest::newRow("placeholder xx") << "xx" << false;
        QTest::newRow("European Union") << "eu" << false;
        QTest::newRow("United Nations") << "UN" << false;
        QTest::newRow("user-assigned Kosovo") << "XK" << false;
        QTest::newRow("Canary Islands, reserved") << "IC" << false;
        QTest::newRow("England") << "gb-eng" << false;
        QTest::newRow("Arab League") << "arab" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("one letter") << "u" << false;
        QTest::newRow("three letters") << "USA" << false;
        QTest::newRow("digits") << "01" << false;
        QTest::newRow("non-ASCII letters") << "ÜS" << false;
        QTest::newRow("path") << "../us" << false;
        QTest::newRow("blank after a code") << "us " << false;
    }
    void flagOnlyForACountry()
    {
        QFETCH(QString, code);
        QFETCH(bool, flag);
        QCOMPARE(FlagCache::has(code), flag);
        QCOMPARE(FlagCache::flag(code, QSize(40, 28)).isNull(), !flag);
    }

    // The compiled table is ISO 3166-1 as Debian's iso-codes has it, and the compiled flags are
    // exactly its countries' flags: nothing else is shipped, and no country lacks one.
    void tableIsIsoAndEveryCountryHasAFlag()
    {
        QFile iso(QStringLiteral("/usr/share/iso-codes/json/iso_3166-1.json"));
        if (!iso.open(QIODevice::ReadOnly))
            QSKIP("Debian's iso-codes is not installed");
        QSet<QString> listed;
        for (const QJsonValue entry : QJsonDocument::fromJson(iso.readAll()).object().value(u"3166-1").toArray())
            listed.insert(entry.toObject().value(u"alpha_2").toString().toLower());
        QCOMPARE(listed.size(), 249);
        for (const QString& code : listed)
            QVERIFY2(isAssignedCountryCode(code), qPrintable(code));
        QCOMPARE(compiledFlags(), listed);
        // And nothing outside the list passes: every pair of letters is checked.
        int passing = 0;
        for (char16_t a = u'a'; a <= u'z'; ++a) {
            for (char16_t b = u'a'; b <= u'z'; ++b)
                passing += isAssignedCountryCode(QString(QChar(a)) + QChar(b)) ? 1 : 0;
        }
        QCOMPARE(passing, 249);
    }

    // However often a screenful of flags is painted it stays kept; a flag that more than the kept
    // number of others have been painted since is rendered again, and looks the same, also once the
    // pictures' pages have been handed back in between.
    void keepsOnlyTheRecentlyPainted_data()
    {
        QTest::addColumn<int>("othersBetween");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("handedBack");
        QTest::newRow("none") << 0 << true << false;
        QTest::newRow("a screenful") << 20 << true << false;
        QTest::newRow("one fewer than kept") << FlagCache::keptFlags - 1 << true << false;
        QTest::newRow("as many as kept") << FlagCache::keptFlags << false << false;
        QTest::newRow("a long list") << 200 << false << false;
        QTest::newRow("a long list, pages handed back") << 200 << false << true;
    }
    void keepsOnlyTheRecentlyPainted()
    {
        QFETCH(int, othersBetween);
        QFETCH(bool, kept);
        QFETCH(bool, handedBack);
        QStringList others = compiledFlags().values();
        others.removeOne(QStringLiteral("fr"));
        others.sort();
        QVERIFY(others.size() >= othersBetween);
        const QSize size(27, 20);
        const QPixmap first = FlagCache::flag(QStringLiteral("fr"), size);
        for (const QString& code : others.first(othersBetween))
            QVERIFY(!FlagCache::flag(code, size).isNull());
        if (handedBack)
            releaseFreedMemory();
        const QPixmap again = FlagCache::flag(QStringLiteral("fr"), size);
        QCOMPARE(again.cacheKey() == first.cacheKey(), kept);
        QCOMPARE(again.toImage(), first.toImage());
    }
};

QTEST_MAIN(FlagsTest)
#include "tst_flags.moc"
