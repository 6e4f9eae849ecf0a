#include "UserFacingError.h"

#include "Failure.h"

#include <array>

namespace quindle {

namespace {

template <typename Kind> bool isKind(const Failure& failure)
{
    return dynamic_cast<const Kind*>(&failure) != nullptr;
}

struct KindWording {
    bool (*matches)(const Failure&);
    QLatin1String prefix; // of its text form
    QLatin1String sentence;
};

// Checked in this order; the first kind that matches decides.
const std::array<KindWording, 5> kinds{{
    {isKind<SocketFailure>, QLatin1String("SocketException: "),
     QLatin1String("No internet connection. Please check your network and try again.")},
    {isKind<TimeoutFailure>, QLatin1String("TimeoutException: "),
     QLatin1String("The request timed out. Please try again in a moment.")},
    {isKind<FormatFailure>, QLatin1String("FormatException: "),
     QLatin1String("Received an unexpected response from the server.")},
    {isKind<TlsFailure>, QLatin1String("HandshakeException: "),
     QLatin1String("Couldn't establish a secure connection. Please try again.")},
    {isKind<HttpProtocolFailure>, QLatin1String("HttpException: "), QLatin1String("Network error. Please try again.")},
}};

// Every other failure of ours begins its text form this way.
const QLatin1String plainPrefix("Exception: ");

const KindWording* kindOf(const Failure& failure)
{
    for (const KindWording& kind : kinds) {
        if (kind.matches(failure))
            return &kind;
    }
    return nullptr;
}

} // namespace

QString userFacingError(const std::exception& failure, FailureWording wording)
{
    const auto* raised = dynamic_cast<const Failure*>(&failure);
    const QString message = raised ? raised->message() : QString::fromUtf8(failure.what());
    if (wording == FailureWording::reason)
        return message;

    const KindWording* kind = raised ? kindOf(*raised) : nullptr;
    // Another library's exception has no kind of ours to name: its what() is its whole text.
    const QString text = raised ? (kind ? kind->prefix : plainPrefix) + message : message;
    if (wording == FailureWording::textForm)
        return text;

    if (kind)
        return kind->sentence;
    // The log's "Exception: " means nothing to the user; only the first is ours to remove.
    return text.startsWith(plainPrefix) ? text.mid(plainPrefix.size()) : text;
}

QString userFacingError(const std::exception_ptr& failure, FailureWording wording)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return userFacingError(error, wording);
    } catch (...) {
    }
    // Nothing to read: a screen gives the general sentence, a log line says that much.
    if (wording == FailureWording::sentence)
        return QStringLiteral("Something went wrong. Please try again.");
    return userFacingError(Failure(QStringLiteral("unknown failure")), wording);
}

} // namespace quindle
