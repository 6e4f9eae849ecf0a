#include "SettingsAlertDialog.h"

#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "widgets/ParagraphLabel.h"
#include "widgets/PopupSurface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quindle {

namespace {
// Room around the card for its shadow; the window itself is transparent there.
constexpr int shadowRoom = 14;
constexpr int cardWidth = 360;
constexpr int cardRadius = 16;

QPointer<SettingsAlertDialog> openDialog;
} // namespace

SettingsAlertDialog::SettingsAlertDialog(const QString& title, const QString& text, const QString& falseLabel,
                                         const QString& trueLabel, QWidget* parent)
    // A popup, so that a click anywhere outside it closes it, as Escape does.
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("settingsAlert"));
    setModal(true);
    makeTranslucentPopup(this, roundedCardInset(shadowRoom, cardRadius));
    setWindowTitle(title);
    setAccessibleName(title);
    const Theme theme = AppTheme::lightTheme();
    // A window does not take its owner's look.
    AppTheme::apply(this, theme);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(shadowRoom + 24, shadowRoom + 22, shadowRoom + 16, shadowRoom + 12);
    column->setSpacing(0);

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
    setFixedWidth(cardWidth + 2 * shadowRoom);
    openDialog = this;
}

SettingsAlertDialog::~SettingsAlertDialog()
{
    if (_outcome && !_finished)
        _outcome->settle(std::nullopt);
}

SettingsAlertDialog* SettingsAlertDialog::current()
{
    return openDialog;
}

void SettingsAlertDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    AppTheme::paintCard(painter, QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom), cardRadius);
}

void SettingsAlertDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the window it belongs to, whatever the window manager would pick.
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void SettingsAlertDialog::reject()
{
    _finish(std::nullopt);
}

void SettingsAlertDialog::_finish(std::optional<bool> answer)
{
    if (_finished)
        return;
    _finished = true;
    _answer = answer;
    if (openDialog == this)
        openDialog = nullptr;
    done(answer.value_or(false) ? Accepted : Rejected);
    if (_outcome)
        _outcome->settle(answer);
}

QCoro::Task<std::optional<bool>> SettingsAlertDialog::ask(QWidget* parent, QString title, QString text,
                                                          QString falseLabel, QString trueLabel)
{
    auto outcome = std::make_unique<DialogOutcome>();
    QPointer dialog = new SettingsAlertDialog(title, text, falseLabel, trueLabel, parent);
    dialog->setOutcome(outcome.get());
    dialog->open();
    const std::optional<bool> answer = co_await outcome->wait();
    if (dialog)
        dialog->deleteLater();
    co_return answer;
}

} // namespace quindle
