#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace quindle {

// A short message at the bottom of `screen`. The user interface installs the sink that shows it;
// until then the message goes to the diagnostic output.
using TransientMessageSink = std::function<void(QObject* screen, const QString& message)>;

void showTransientMessage(QObject* screen, const QString& message);
// Installs `sink` and hands back the one it replaces.
TransientMessageSink setTransientMessageSink(TransientMessageSink sink);

} // namespace quindle
