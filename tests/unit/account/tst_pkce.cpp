/*
 * Checks the PKCE verifier, the challenge derived from it, and the random state that goes with a
 * sign-in. The derivation is held against a published example, and generated values against their
 * length and alphabet. The drawing of characters takes its bytes from a function, so the tests
 * feed it chosen bytes and need no luck to reach the rejected ones.
 */
#include "account/Pkce.h"

#include <QTest>

#include <deque>

using namespace quindle;

namespace {

bool onlyUnreserved(const QString& text)
{
    const QLatin1String alphabet(unreservedAlphabet);
    return std::all_of(text.begin(), text.end(), [&](QChar c) { return alphabet.contains(c); });
}

} // namespace

class PkceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void challengeMatchesRfc7636AppendixB()
    {
        QCOMPARE(deriveCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    }

    void generatedValuesHaveTheirLengthAndAlphabet()
    {
        // Several draws, so that a value that only sometimes strays outside the alphabet shows up.
        QSet<QString> verifiers;
        for (int i = 0; i < 50; ++i) {
            const PkcePair pair = generatePkcePair();
            QCOMPARE(pair.verifier.size(), 64);
            QVERIFY2(onlyUnreserved(pair.verifier), qPrintable(pair.verifier));
            QCOMPARE(pair.challenge, deriveCodeChallenge(pair.verifier));
            // A SHA-256 digest has 32 bytes, which base64 turns into 44 characters; dropping the
            // single padding sign leaves 43.
            QCOMPARE(pair.challenge.size(), 43);
            QVERIFY(!pair.challenge.contains(QLatin1Char('=')) && !pair.challenge.contains(QLatin1Char('+')) &&
                    !pair.challenge.contains(QLatin1Char('/')));
            const QString state = generateState();
            QCOMPARE(state.size(), 32);
            QVERIFY2(onlyUnreserved(state), qPrintable(state));
            verifiers.insert(pair.verifier);
        }
        QCOMPARE(verifiers.size(), 50);
    }

    void biasedBytesAreDrawnAgain_data()
    {
        QTest::addColumn<QList<int>>("bytes");
        QTest::addColumn<QString>("expected");
        // 198..255 would make the first 58 characters likelier; they are skipped, not folded.
        QTest::newRow("lowest and highest accepted") << QList<int>{0, 65, 66, 197} << QStringLiteral("A~A~");
        // 198, 255 and 230 are skipped, 1 gives "B" and 62 gives "-".
        QTest::newRow("rejected bytes skipped") << QList<int>{198, 255, 1, 230, 62} << QStringLiteral("B-");
        QTest::newRow("punctuation") << QList<int>{62, 63, 64, 65} << QStringLiteral("-._~");
    }

    void biasedBytesAreDrawnAgain()
    {
        QFETCH(QList<int>, bytes);
        QFETCH(QString, expected);
        std::deque<int> pending(bytes.begin(), bytes.end());
        const auto next = [&]() -> quint8 {
            if (pending.empty())
                return 0;
            const int byte = pending.front();
            pending.pop_front();
            return quint8(byte);
        };
        QCOMPARE(_randomUnreserved(int(expected.size()), next), expected);
        // No byte may be left over, so skipped ones have to be consumed as well.
        QVERIFY(pending.empty());
    }

    void byteDistributionIsUniformOverTheAlphabet()
    {
        // Feeding every byte value once must hit each character equally often once rejection is applied.
        QHash<QChar, int> counts;
        int byte = 0;
        // Drawing 198 characters uses the bytes 0 to 197, three full rounds of the 66 characters:
        // "A" comes from 0, 66 and 132.
        const QString text = _randomUnreserved(198, [&]() -> quint8 { return quint8(byte++ % 256); });
        for (QChar c : text)
            ++counts[c];
        QCOMPARE(counts.size(), 66);
        for (int count : std::as_const(counts))
            QCOMPARE(count, 3);
    }
};

QTEST_GUILESS_MAIN(PkceTest)
#include "tst_pkce.moc"
