#include "Failure.h"

namespace quindle {

Failure::Failure(QString message)
    : _message(std::move(message))
    , _what(_message.toUtf8())
{
}

Failure::~Failure() = default;

QString Failure::text() const
{
    return QStringLiteral("Exception: ") + _message;
}

const char* Failure::what() const noexcept
{
    return _what.constData();
}

QString TimeoutFailure::text() const
{
    return QStringLiteral("TimeoutException: ") + message();
}
QString SocketFailure::text() const
{
    return QStringLiteral("SocketException: ") + message();
}
QString FormatFailure::text() const
{
    return QStringLiteral("FormatException: ") + message();
}
QString TlsFailure::text() const
{
    return QStringLiteral("HandshakeException: ") + message();
}
QString HttpProtocolFailure::text() const
{
    return QStringLiteral("HttpException: ") + message();
}

QString failureText(const std::exception& error)
{
    if (const auto* failure = dynamic_cast<const Failure*>(&error))
        return failure->text();
    return QString::fromUtf8(error.what());
}

} // namespace quindle
