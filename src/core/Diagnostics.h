#pragma once

#include <QString>

#include <functional>

namespace quindle {

// One diagnostic line on standard error. Tests may capture the lines instead.
void diagnostic(const QString& line);

class DiagnosticCapture {
public:
    explicit DiagnosticCapture(std::function<void(const QString&)> sink);
    ~DiagnosticCapture();
    DiagnosticCapture(const DiagnosticCapture&) = delete;
    DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;

private:
    std::function<void(const QString&)> _previous;
};

} // namespace quindle
