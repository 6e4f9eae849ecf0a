/*
 * Runs a table of names through oneLine and displayName and compares both results with the
 * expected text. Where the two columns differ, the only difference is the isolate pair that
 * displayName puts around text with right-to-left characters or digits. The rows share no state,
 * so one can be added or removed alone.
 */
#include "core/DisplayText.h"

#include <QTest>

using namespace quindle;

namespace {
const QString fsi = QStringLiteral("\u2068");
const QString pdi = QStringLiteral("\u2069");
// Reads up to the first zero unit, so a literal can't carry a NUL; the row that needs one appends
// QChar(0).
QString text(const char16_t* literal)
{
    return QString::fromUtf16(literal);
}
} // namespace

class DisplayTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // What a name becomes on the screen and in the log: `line` from oneLine, `shown` from displayName.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << text(u"Frankfurt") << text(u"Frankfurt") << text(u"Frankfurt");
        QTest::newRow("markup is only text") << text(u"<b>x</b>") << text(u"<b>x</b>") << text(u"<b>x</b>");
        QTest::newRow("line feed") << text(u"New\nline") << text(u"New line") << text(u"New line");
        QTest::newRow("forged log line") << text(u"Oslo\n[00:00] ✓ Connected") << text(u"Oslo [00:00] ✓ Connected")
                                         << text(u"Oslo [00:00] ✓ Connected");
        // A run of breaks and tabs becomes one space, not one for each character.
        QTest::newRow("carriage return, line feed, tab run") << text(u"a\r\n\tb") << text(u"a b") << text(u"a b");
        QTest::newRow("twenty lines") << QStringList(20, QStringLiteral("x")).join(QLatin1Char('\n'))
                                      << QStringList(20, QStringLiteral("x")).join(QLatin1Char(' '))
                                      << QStringList(20, QStringLiteral("x")).join(QLatin1Char(' '));
        QTest::newRow("breaks at the ends") << text(u"\n\nRome\n") << text(u"Rome") << text(u"Rome");
        QTest::newRow("Unicode separators and NEL")
            << text(u"a\u2028b\u2029c\u0085d") << text(u"a b c d") << text(u"a b c d");
        // Only the escape character itself is replaced; the rest of its sequence stays as plain
        // text.
        QTest::newRow("escape and NUL") << text(u"a\u001b[31mb") + QChar(0) + u'c' << text(u"a [31mb c")
                                        << text(u"a [31mb c");
        // Direction controls vanish without leaving a space, unlike line breaks. What remains is
        // Latin, so no isolate is added.
        QTest::newRow("right-to-left override") << text(u"\u202Eevil") << text(u"evil") << text(u"evil");
        QTest::newRow("every embedding, override, isolate, mark")
            << text(u"\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee\u2066f\u2067g\u2068h\u2069i\u200Ej\u200Fk\u061Cl")
            << text(u"abcdefghijkl") << text(u"abcdefghijkl");
        QTest::newRow("Hebrew is isolated") << text(u"תל אביב") << text(u"תל אביב") << fsi + text(u"תל אביב") + pdi;
        QTest::newRow("Arabic with an override is isolated")
            << text(u"\u202Eدبي") << text(u"دبي") << fsi + text(u"دبي") + pdi;
        // These digits aren't strong right-to-left letters in Unicode, so a test for such letters
        // alone would miss them.
        QTest::newRow("Arabic-Indic digits are isolated") << text(u"١٢٣") << text(u"١٢٣") << fsi + text(u"١٢٣") + pdi;
        // This letter takes two UTF-16 units, so it is recognised only when the surrogate pair is
        // read as one code point.
        QTest::newRow("Adlam beyond the first plane is isolated")
            << text(u"\U0001E900") << text(u"\U0001E900") << fsi + text(u"\U0001E900") + pdi;
        // The zero-width joiners are invisible too, but removing them would split the family into
        // separate emoji.
        QTest::newRow("emoji with joiners stay whole")
            << text(u"👩‍👩‍👧 Paris 🇫🇷") << text(u"👩‍👩‍👧 Paris 🇫🇷")
            << text(u"👩‍👩‍👧 Paris 🇫🇷");
        QTest::newRow("empty") << QString() << QString() << QString();
        // Nothing is left after cleaning, and no isolate pair is put around the empty result.
        QTest::newRow("only controls") << text(u"\n\u202E\t") << QString() << QString();
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(oneLine(name), line);
        QCOMPARE(displayName(name), shown);
    }
};

QTEST_GUILESS_MAIN(DisplayTextTest)
#include "tst_displaytext.moc"
