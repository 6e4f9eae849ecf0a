#pragma once

#include "ScopedOverride.h"

#include <QString>

#include <functional>

namespace quindle {

// One diagnostic line on standard error. Tests may capture the lines instead.
void diagnostic(const QString& line);

class DiagnosticCapture : public ScopedOverride<std::function<void(const QString&)>> {
public:
    explicit DiagnosticCapture(std::function<void(const QString&)> sink);
};

} // namespace quindle
