#pragma once

#include "catalogue/VpnServer.h"
#include "finder/FinderTimings.h"
#include "widgets/ModernDialog.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace quindle {

// What the settings operations need from the window around them: their questions, the finder's run,
// short messages, and whether the page is still on show. The page answers with its real dialogs;
// a test answers with a script.
class SettingsPrompts {
public:
    virtual ~SettingsPrompts() = default;

    // A yes/no question over the page; empty when it was closed without an answer.
    virtual QCoro::Task<std::optional<bool>> ask(QString title, QString question, QString cancelLabel,
                                                 QString confirmLabel) = 0;
    // A question whose confirm action runs inside it; true when that action ran to its end.
    virtual QCoro::Task<bool> confirm(ModernDialogOptions options) = 0;
    // The finder's run over `server`: the transport it settled on, or empty when none did.
    virtual QCoro::Task<std::optional<QString>> findProtocol(VpnServer server, FinderTimings timings) = 0;
    // A short message at the foot of the window.
    virtual void tell(const QString& message) = 0;
    // Whether the page is still part of the application: alive, and its route not closed.
    virtual bool stillShown() const = 0;
    // Leaves the signed-in part for the sign-in screen.
    virtual void showLogin() = 0;
};

} // namespace quindle
