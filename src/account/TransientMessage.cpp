/*
 * Routes short messages to one sink shared by the whole process.
 */
#include "TransientMessage.h"

#include "core/Diagnostics.h"

namespace quindle {

namespace {
TransientMessageSink& currentSink()
{
    // Built on first use, so a sink can be installed even during static initialisation; it starts
    // out empty, which tests as false.
    static TransientMessageSink sink;
    return sink;
}
} // namespace

void showTransientMessage(QObject* screen, const QString& message, MessageTone tone)
{
    if (const auto& sink = currentSink())
        sink(screen, message, tone);
    else
        diagnostic(message);
}

TransientMessageSink setTransientMessageSink(TransientMessageSink sink)
{
    return std::exchange(currentSink(), std::move(sink));
}

} // namespace quindle
