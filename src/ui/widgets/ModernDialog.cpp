#include "ModernDialog.h"

#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "theme/AppTheme.h"
#include "widgets/ParagraphLabel.h"
#include "widgets/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quindle {

namespace {

constexpr int cardWidth = 420;

QString colourName(const QColor& colour)
{
    return colour.name(QColor::HexArgb);
}

// The dialog's buttons stand as high as the theme's filled buttons: a 2 px border in the button's own
// colour around a min-height of the rest, as in the theme's sheet.
QString buttonSheet(const QColor& background, const QColor& label)
{
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %1;"
                          " border-radius: %5px; min-height: %6px; padding: 0 20px; font-size: 16px;"
                          " font-weight: 600; outline: none; }"
                          "QPushButton:hover { background: %3; border-color: %3; }"
                          "QPushButton:pressed { background: %4; border-color: %4; }")
        .arg(colourName(background), colourName(label), colourName(background.darker(106)),
             colourName(background.darker(114)))
        .arg(AppTheme::buttonRadius)
        .arg(AppTheme::buttonHeight - 4);
}

} // namespace

ModernDialog::ModernDialog(ModernDialogOptions options, QWidget* parent)
    : CardDialog(parent, OutsideClick::closes)
    , _options(std::move(options))
{
    setObjectName(QStringLiteral("modernDialog"));
    setWindowTitle(_options.title);
    _build();
}

ModernDialog::~ModernDialog()
{
    // Destroyed unanswered (its screen going, say); an answer given before has the last word.
    if (_outcome)
        _outcome->settle(std::nullopt);
}

void ModernDialog::_build()
{
    QVBoxLayout* column = setCardColumn(cardWidth, QMargins(24, 24, 24, 20));

    auto* title = plainLabel(_options.title, this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setWordWrap(true);
    applyTextStyle(title, TextStyle::make(18, QFont::DemiBold, colors::mainText, 1.3));
    column->addWidget(title);
    column->addSpacing(12);

    auto* message = new ParagraphLabel(_options.message, AppTheme::mediumBody(), this);
    message->setObjectName(QStringLiteral("dialogMessage"));
    message->setAccessibleName(_options.message);
    column->addWidget(message);
    column->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(_options.cancelLabel, this);
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    cancel->setStyleSheet(buttonSheet(colors::quietButton, colors::mainText));
    cancel->setCursor(Qt::PointingHandCursor);
    auto* confirm = new QPushButton(_options.confirmLabel, this);
    confirm->setObjectName(QStringLiteral("dialogConfirm"));
    confirm->setStyleSheet(buttonSheet(_options.confirmColour, _options.confirmTextColour));
    confirm->setCursor(Qt::PointingHandCursor);
    // Enter must not press a button by accident: the confirm action cannot be undone.
    cancel->setAutoDefault(false);
    confirm->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, [this] { _finish(false); });
    connect(confirm, &QPushButton::clicked, this, [this] { _confirm(); });
}

void ModernDialog::reject()
{
    _finish(std::nullopt);
}

void ModernDialog::_finish(std::optional<bool> result)
{
    if (_finished)
        return;
    _finished = true;
    _result = result;
    if (_outcome)
        _outcome->settle(result);
    done(result.value_or(false) ? Accepted : Rejected);
}

QCoro::Task<> ModernDialog::_confirm()
{
    if (_confirming || _finished)
        co_return;
    QPointer self = this;
    _confirming = true;
    // A copy that this run owns: the dialog, and its options with it, may be deleted (cancel,
    // Escape, its parent going) while the action is still under way.
    const std::function<QCoro::Task<>()> action = _options.onConfirm;
    try {
        if (action)
            co_await action();
    } catch (const std::exception& error) {
        if (self) {
            _confirming = false;
            diagnostic(QStringLiteral("The confirmed action failed: %1").arg(failureText(error)));
        }
        co_return;
    } catch (...) {
        if (self)
            _confirming = false;
        co_return;
    }
    if (!self)
        co_return;
    _confirming = false;
    if (isVisible())
        _finish(true);
}

QCoro::Task<std::optional<bool>> ModernDialog::ask(QWidget* parent, ModernDialogOptions options)
{
    auto outcome = std::make_unique<DialogOutcome>();
    QPointer dialog = new ModernDialog(std::move(options), parent);
    dialog->setOutcome(outcome.get());
    dialog->open();
    const std::optional<bool> result = co_await outcome->wait();
    if (dialog)
        dialog->deleteLater();
    co_return result;
}

} // namespace quindle
