#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace quindle {

// How a message reads: plain news, or word of something the user has to put right, which is shown
// on the error colour.
enum class MessageTone { neutral, error };

// A short message at the bottom of `screen`. The user interface installs the sink that shows it;
// until then the message goes to the diagnostic output.
using TransientMessageSink = std::function<void(QObject* screen, const QString& message, MessageTone tone)>;

void showTransientMessage(QObject* screen, const QString& message, MessageTone tone = MessageTone::neutral);
// Installs `sink` and hands back the one it replaces.
TransientMessageSink setTransientMessageSink(TransientMessageSink sink);

} // namespace quindle
