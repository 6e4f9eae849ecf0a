/*
 * Supplies the fixed cancellation message and the transport interface's out-of-line destructor.
 */
#include "WebAuthTransport.h"

namespace quindle {

WebAuthCancelledException::WebAuthCancelledException()
    : Failure(QStringLiteral("The browser sign-in was cancelled"))
{
}

WebAuthTransport::~WebAuthTransport() = default;

} // namespace quindle
