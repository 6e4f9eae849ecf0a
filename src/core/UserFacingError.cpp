/*
 * Turns a failure into a sentence that can be shown to the user. Known kinds get fixed texts,
 * while other standard exceptions show their own text. The exception_ptr overload rethrows to
 * recover the type and then hands over to the first one.
 */
#include "UserFacingError.h"

#include "Failure.h"

namespace quindle {

QString userFacingError(const std::exception& failure)
{
    // Checked in this order; the first kind that matches decides.
    if (dynamic_cast<const SocketFailure*>(&failure))
        return QStringLiteral("No internet connection. Please check your network and try again.");
    if (dynamic_cast<const TimeoutFailure*>(&failure))
        return QStringLiteral("The request timed out. Please try again in a moment.");
    if (dynamic_cast<const FormatFailure*>(&failure))
        return QStringLiteral("Received an unexpected response from the server.");
    if (dynamic_cast<const TlsFailure*>(&failure))
        return QStringLiteral("Couldn't establish a secure connection. Please try again.");
    if (dynamic_cast<const HttpProtocolFailure*>(&failure))
        return QStringLiteral("Network error. Please try again.");

    // "Exception: Disk full" becomes "Disk full"; the prefix is removed once, and only at the
    // start.
    QString text = failureText(failure);
    const QLatin1String prefix("Exception: ");
    if (text.startsWith(prefix))
        text.remove(0, prefix.size());
    return text;
}

QString userFacingError(const std::exception_ptr& failure)
{
    try {
        // Rethrowing a null pointer is undefined, so null skips to the general text below, where
        // exceptions not derived from std::exception also end.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return userFacingError(error);
    } catch (...) {
    }
    return QStringLiteral("Something went wrong. Please try again.");
}

} // namespace quindle
