#pragma once

#include "widgets/CardDialog.h"

#include <QCoroTask>

namespace quindle {

// Tells the user, once, that closing the window leaves the client running in the tray.
class TrayHintDialog : public CardDialog {
    Q_OBJECT
public:
    explicit TrayHintDialog(QWidget* parent);

    // Opens the dialog over `screen` (modal, without a nested event loop) and completes once it is
    // closed, by its button or otherwise.
    static QCoro::Task<> showOver(QWidget* screen);
};

} // namespace quindle
