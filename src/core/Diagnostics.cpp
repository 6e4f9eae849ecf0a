/*
 * Hands a line to the installed capture, or else to standard error.
 */
#include "Diagnostics.h"

#include <cstdio>

namespace quindle {

namespace {
std::function<void(const QString&)>& sink()
{
    static std::function<void(const QString&)> current;
    return current;
}
} // namespace

void diagnostic(const QString& line)
{
    if (const auto& capture = sink()) {
        capture(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    // Passed as an argument, not as the format, so percent signs in a line print unchanged.
    std::fprintf(stderr, "%s\n", bytes.constData());
}

DiagnosticCapture::DiagnosticCapture(std::function<void(const QString&)> capture)
    : ScopedOverride(sink(), std::move(capture))
{
}

} // namespace quindle
