#pragma once

#include <QString>

#include <exception>

namespace quindle {

// The sentence to show the user for a failure. Never fails.
QString userFacingError(const std::exception& failure);
QString userFacingError(const std::exception_ptr& failure);

} // namespace quindle
