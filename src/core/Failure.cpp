/*
 * Keeps a failure's message and gives its text forms.
 */
#include "Failure.h"

#include "UserFacingError.h"

namespace quindle {

Failure::Failure(QString message)
    : _message(std::move(message))
    , _what(_message.toUtf8())
{
}

Failure::~Failure() = default;

QString Failure::text() const
{
    return failureText(*this);
}

const char* Failure::what() const noexcept
{
    // Points into the stored UTF-8 bytes, so it stays valid while the failure lives.
    return _what.constData();
}

QString failureText(const std::exception& error)
{
    return userFacingError(error, FailureWording::textForm);
}

} // namespace quindle
