#pragma once

#include "CardDialog.h"
#include "core/Async.h"
#include "theme/Colors.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace quindle {

struct ModernDialogOptions {
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel = QStringLiteral("Cancel");
    std::function<QCoro::Task<>()> onConfirm;
    QColor confirmColour = colors::alertRed;
    QColor confirmTextColour = colors::white;
};

// Carries a dialog's result to the coroutine that waits for it. It lives apart from the dialog,
// so the waiter also learns of a dialog that was destroyed without being answered.
using DialogOutcome = Settlement<std::optional<bool>>;

// The confirmation dialog for actions that cannot be undone. It completes with true when the
// confirm action has finished, false for the cancel button, and nothing when closed another way
// (Escape, a click outside it, the window's close button). While the confirm action runs the dialog stays open and
// unchanged, and further presses of the confirm button are ignored; when the action fails the
// dialog stays open.
class ModernDialog : public CardDialog {
    Q_OBJECT
public:
    explicit ModernDialog(ModernDialogOptions options, QWidget* parent = nullptr);
    ~ModernDialog() override;

    // Opens a dialog over `parent` (modal, without a nested event loop) and waits for its result.
    static QCoro::Task<std::optional<bool>> ask(QWidget* parent, ModernDialogOptions options);

    // Set before the dialog is opened to receive its result.
    void setOutcome(DialogOutcome* outcome) { _outcome = outcome; }
    std::optional<bool> result() const { return _result; }
    bool isConfirming() const { return _confirming; }

    void reject() override;

private:
    QCoro::Task<> _confirm();
    void _finish(std::optional<bool> result);
    void _build();

    ModernDialogOptions _options;
    QPointer<DialogOutcome> _outcome;
    std::optional<bool> _result;
    bool _confirming = false;
    bool _finished = false;
};

} // namespace quindle
