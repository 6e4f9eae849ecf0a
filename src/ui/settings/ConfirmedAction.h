#pragma once

#include "widgets/ModernDialog.h"

#include <QCoroTask>
#include <QObject>

namespace quindle {

// Follows the confirm action of one dialog: whether a run is under way and whether one has
// finished without failing.
class ConfirmProgress : public QObject {
    Q_OBJECT
public:
    bool running = false;
    bool succeeded = false;
Q_SIGNALS:
    void runEnded();
};

// Asks with a ModernDialog and completes with whether its confirm action ran to its end. The dialog
// may be closed while the action is still running (Escape, a click outside it); the answer then
// waits for the action, because what it did - a log-out, a deletion - has happened all the same.
QCoro::Task<bool> confirmWithDialog(QWidget* parent, ModernDialogOptions options);

} // namespace quindle
