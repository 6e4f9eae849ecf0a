#include "Pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace quindle {

namespace {
constexpr int alphabetSize = sizeof(unreservedAlphabet) - 1;
static_assert(alphabetSize == 66);
// The largest multiple of the alphabet size that fits in a byte: bytes from here on would favour
// the first characters, so they are drawn again.
constexpr int rejectFrom = (256 / alphabetSize) * alphabetSize;

int unbiasedIndex(const RandomByteSource& nextByte)
{
    for (;;) {
        const int byte = nextByte();
        if (byte < rejectFrom)
            return byte % alphabetSize;
    }
}
} // namespace

quint8 systemRandomByte()
{
    return quint8(QRandomGenerator::system()->bounded(256));
}

QString _randomUnreserved(int count, const RandomByteSource& nextByte)
{
    QString text;
    text.reserve(count);
    for (int i = 0; i < count; ++i)
        text.append(QLatin1Char(unreservedAlphabet[unbiasedIndex(nextByte)]));
    return text;
}

QString generateCodeVerifier()
{
    return _randomUnreserved(64);
}

QString deriveCodeChallenge(const QString& verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

PkcePair generatePkcePair()
{
    QString verifier = generateCodeVerifier();
    QString challenge = deriveCodeChallenge(verifier);
    return {std::move(verifier), std::move(challenge)};
}

QString generateState()
{
    return _randomUnreserved(32);
}

} // namespace quindle
