/*
 * Routes short messages to one process-wide sink, held in a function-local static that is created
 * on first use.
 */
#include "TransientMessage.h"

#include "core/Diagnostics.h"

namespace quindle {

namespace {
TransientMessageSink& currentSink() {
    static TransientMessageSink sink;
    return sink;
}
} // namespace

void showTransientMessage(QObject* screen, const QString& message) {
    if (const auto& sink = currentSink())
        sink(screen, message);
    else
        diagnostic(message);
}

TransientMessageSink setTransientMessageSink(TransientMessageSink sink) {
    // Installing an empty sink brings back the diagnostic fallback.
    return std::exchange(currentSink(), std::move(sink));
}

} // namespace quindle
