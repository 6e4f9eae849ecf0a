#pragma once

#include <QString>

#include <exception>

namespace quindle {

// Where a failure's words end up decides how they are put, and nowhere else words a failure.
enum class FailureWording {
    // A sentence on a screen: the transport kinds are explained, anything else is its own text.
    sentence,
    // The text form that log lines show: the kind's name, ": " and the message ("Exception: …").
    textForm,
    // The message alone, for a failure quoted inside another message ("Failed to start VPN: …").
    reason,
};

// The words for a failure in the wording asked for. Never fails.
QString userFacingError(const std::exception& failure, FailureWording wording = FailureWording::sentence);
// The same for a caught value that may be null or no std::exception at all.
QString userFacingError(const std::exception_ptr& failure, FailureWording wording = FailureWording::sentence);

} // namespace quindle
