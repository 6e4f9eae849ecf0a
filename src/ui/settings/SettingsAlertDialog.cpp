/*
 * Builds a modal question whose two buttons, and reject() for any other way out, all end in
 * _finish(). That records the first answer, closes the dialog and settles the outcome on which the
 * ask() coroutine is suspended. The dialog open now is also kept in a file-wide pointer that
 * current() reads.
 */
#include "SettingsAlertDialog.h"

#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "widgets/ParagraphLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quindle {

namespace {
constexpr int cardWidth = 360;

// A QPointer goes null by itself when the dialog is deleted, so current() does not return a
// dangling pointer.
QPointer<SettingsAlertDialog> openDialog;
} // namespace

SettingsAlertDialog::SettingsAlertDialog(const QString& title, const QString& text, const QString& falseLabel,
                                         const QString& trueLabel, QWidget* parent)
    : CardDialog(parent, OutsideClick::closes)
{
    setObjectName(QStringLiteral("settingsAlert"));
    setWindowTitle(title);
    setAccessibleName(title);
    const Theme theme = AppTheme::lightTheme();

    QVBoxLayout* column = setCardColumn(cardWidth, QMargins(24, 22, 16, 12));

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("alertTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    applyTextStyle(heading, TextStyle::make(18, QFont::Bold, colors::mainText, 1.3));
    column->addWidget(heading);
    column->addSpacing(8);

    auto* body = new ParagraphLabel(text, AppTheme::mediumBody().withColour(colors::secondaryText), this);
    body->setObjectName(QStringLiteral("alertText"));
    body->setAccessibleName(text);
    body->setProperty("plainText", text);
    column->addWidget(body);
    column->addSpacing(16);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addStretch(1);
    auto* no = new QPushButton(falseLabel, this);
    no->setObjectName(QStringLiteral("alertFalse"));
    AppTheme::setButtonRole(no, ButtonRole::text, theme);
    auto* yes = new QPushButton(trueLabel, this);
    yes->setObjectName(QStringLiteral("alertTrue"));
    AppTheme::setButtonRole(yes, ButtonRole::text, theme);
    // Enter answers with the right button; Escape closes without an answer.
    no->setAutoDefault(false);
    yes->setDefault(true);
    buttons->addWidget(no);
    buttons->addWidget(yes);
    column->addLayout(buttons);

    connect(no, &QPushButton::clicked, this, [this] { _finish(false); });
    connect(yes, &QPushButton::clicked, this, [this] { _finish(true); });
    openDialog = this;
}

SettingsAlertDialog::~SettingsAlertDialog()
{
    // Destroyed unanswered, for example along with its parent, the dialog still settles with no
    // answer; otherwise ask() would stay suspended.
    if (_outcome && !_finished)
        _outcome->settle(std::nullopt);
}

SettingsAlertDialog* SettingsAlertDialog::current()
{
    return openDialog;
}

void SettingsAlertDialog::reject()
{
    _finish(std::nullopt);
}

void SettingsAlertDialog::_finish(std::optional<bool> answer)
{
    if (_finished)
        return;
    // Set before done(), so that a reject() arriving during the closing returns at the check above
    // and cannot replace the answer.
    _finished = true;
    _answer = answer;
    // A later dialog may have taken the place already and must not be cleared.
    if (openDialog == this)
        openDialog = nullptr;
    // False and no answer both give Rejected; only answer() and the outcome tell them apart.
    done(answer.value_or(false) ? Accepted : Rejected);
    if (_outcome)
        _outcome->settle(answer);
}

QCoro::Task<std::optional<bool>> SettingsAlertDialog::ask(QWidget* parent, QString title, QString text,
                                                          QString falseLabel, QString trueLabel)
{
    // The coroutine owns the outcome and the dialog holds just a QPointer to it, which is null if
    // the outcome goes first.
    auto outcome = std::make_unique<DialogOutcome>();
    QPointer dialog = new SettingsAlertDialog(title, text, falseLabel, trueLabel, parent);
    dialog->setOutcome(outcome.get());
    dialog->open();
    const std::optional<bool> answer = co_await outcome->wait();
    // The parent may have deleted the dialog during the wait. Deletion is deferred because
    // settle() is called from the dialog's own _finish().
    if (dialog)
        dialog->deleteLater();
    co_return answer;
}

} // namespace quindle
