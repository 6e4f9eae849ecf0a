#pragma once

#include "widgets/ModernDialog.h"

#include <QCoroTask>
#include <QObject>

namespace quindle {

// Asks with a ModernDialog and completes with whether its confirm action ran to its end. The dialog
// may be closed while the action is still running (Escape, a click outside it); the answer then
// waits for the action, because what it did - a log-out, a deletion - has happened all the same.
QCoro::Task<bool> confirmWithDialog(QWidget* parent, ModernDialogOptions options);

} // namespace quindle
