#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace quindle {

// A code verifier and its S256 challenge for one browser sign-in. Never stored.
struct PkcePair {
    QString verifier;
    QString challenge;
};

// The URI-unreserved characters, in the order random indices refer to them.
inline constexpr char unreservedAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

// A source of random bytes; the system CSPRNG unless a test supplies one.
using RandomByteSource = std::function<quint8()>;
quint8 systemRandomByte();

QString generateCodeVerifier();
QString deriveCodeChallenge(const QString& verifier);
PkcePair generatePkcePair();
QString generateState();
// `count` characters drawn uniformly from the unreserved alphabet.
QString _randomUnreserved(int count, const RandomByteSource& nextByte = systemRandomByte);

} // namespace quindle
