#pragma once

#include "widgets/CardDialog.h"
#include "widgets/ModernDialog.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

namespace quindle {

// A plain question on a white card: a bold title, a text and two text buttons. The left button
// answers false and the right one true; closing it any other way (Escape, a click outside it)
// answers nothing.
class SettingsAlertDialog : public CardDialog {
    Q_OBJECT
public:
    SettingsAlertDialog(const QString& title, const QString& text, const QString& falseLabel, const QString& trueLabel,
                        QWidget* parent = nullptr);
    ~SettingsAlertDialog() override;

    // Opens the question over `parent` (modal, without a nested event loop) and waits for the answer.
    static QCoro::Task<std::optional<bool>> ask(QWidget* parent, QString title, QString text, QString falseLabel,
                                                QString trueLabel);
    // The question open now, or null.
    static SettingsAlertDialog* current();

    // Set before the dialog is opened to receive its answer.
    void setOutcome(DialogOutcome* outcome) { _outcome = outcome; }
    std::optional<bool> answer() const { return _answer; }

    void reject() override;

private:
    void _finish(std::optional<bool> answer);

    QPointer<DialogOutcome> _outcome;
    std::optional<bool> _answer;
    bool _finished = false;
};

} // namespace quindle
