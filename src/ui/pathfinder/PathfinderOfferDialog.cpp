/*
 * Asks whether to run the protocol finder and hands the answer to a waiting coroutine. ask makes
 * the dialog, gives it an outcome, opens it and suspends; the two buttons and reject all lead to
 * _finish, which keeps the first answer, closes the dialog and settles the outcome. A dialog
 * destroyed before that settles it with nothing from its destructor, so the waiter is still
 * resumed.
 */
#include "PathfinderOfferDialog.h"

#include "PathfinderTexts.h"
#include "TintedBadge.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "widgets/ModernDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quindle {

namespace {

constexpr int badgeDiameter = 56;
constexpr int badgeIcon = 30;

// A QPointer turns null when the dialog is destroyed, so current() cannot return a dead one.
QPointer<PathfinderOfferDialog> openOffer;

QLabel* centredText(const QString& text, const char* name, const TextStyle& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(label, style);
    return label;
}

} // namespace

PathfinderOfferDialog::PathfinderOfferDialog(const QString& title, const QString& body, const QString& dismissLabel,
                                             QWidget* parent)
    : CardDialog(parent, OutsideClick::ignored)
{
    setObjectName(QStringLiteral("pathfinderOfferDialog"));
    setWindowTitle(title);
    setAccessibleName(title);
    setAccessibleDescription(body);

    QVBoxLayout* column = setCardColumn(cardWidth, QMargins(24, 28, 24, 16));
    QWidget* card = this->card();
    card->setObjectName(QStringLiteral("offerCard"));

    auto* badge = new TintedBadge(badgeDiameter, badgeIcon, Icon::explore, colors::brandBlue, card);
    badge->setObjectName(QStringLiteral("offerBadge"));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    TextStyle titleStyle = AppTheme::largeBody().withPixelSize(18);
    titleStyle.font.setWeight(QFont::DemiBold);
    column->addWidget(centredText(title, "offerTitle", titleStyle, card));
    column->addSpacing(8);
    column->addWidget(centredText(body, "offerBody", AppTheme::mediumBody().withColour(colors::secondaryText), card));
    column->addSpacing(24);

    const Theme theme = AppTheme::lightTheme();
    auto* accept = new QPushButton(pathfinder::findMyProtocol, card);
    accept->setObjectName(QStringLiteral("offerAcceptButton"));
    accept->setAccessibleName(pathfinder::findMyProtocol);
    accept->setAccessibleDescription(body);
    AppTheme::setButtonRole(accept, ButtonRole::filled, theme);
    accept->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(accept);
    column->addSpacing(4);
    auto* dismiss = new QPushButton(dismissLabel, card);
    dismiss->setObjectName(QStringLiteral("offerDismissButton"));
    dismiss->setAccessibleName(dismissLabel);
    AppTheme::setButtonRole(dismiss, ButtonRole::text, theme);
    dismiss->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(dismiss);

    // Enter takes the offer, as the first button suggests.
    accept->setDefault(true);
    // The dialog is not visible yet; Qt remembers the focus and applies it once the window is
    // shown.
    accept->setFocus();
    connect(accept, &QPushButton::clicked, this, [this] { _finish(true); });
    connect(dismiss, &QPushButton::clicked, this, [this] { _finish(false); });
    openOffer = this;
}

// _finished keeps an answered offer from settling twice, and _outcome is null if the waiter's
// object has already gone.
PathfinderOfferDialog::~PathfinderOfferDialog()
{
    if (_outcome && !_finished)
        _outcome->settle(std::nullopt);
}

PathfinderOfferDialog* PathfinderOfferDialog::current()
{
    return openOffer;
}

// Passes nothing rather than false, so that result() can tell this from the dismiss button; ask
// turns both into false.
void PathfinderOfferDialog::reject()
{
    _finish(std::nullopt);
}

void PathfinderOfferDialog::_finish(std::optional<bool> result)
{
    if (_finished)
        return;
    // Set before done(), so that a further call while the dialog is closing returns at once and
    // cannot replace the answer.
    _finished = true;
    _result = result;
    // A newer offer may have taken the pointer since, and must keep it.
    if (openOffer == this)
        openOffer = nullptr;
    // False and nothing both close as Rejected; only true is Accepted.
    done(result.value_or(false) ? Accepted : Rejected);
    if (_outcome)
        _outcome->settle(result);
}

QCoro::Task<bool> PathfinderOfferDialog::ask(QWidget* parent, QString title, QString body, QString dismissLabel)
{
    auto outcome = std::make_unique<DialogOutcome>();
    QPointer dialog = new PathfinderOfferDialog(title, body, dismissLabel, parent);
    dialog->setOutcome(outcome.get());
    dialog->open();
    const std::optional<bool> answer = co_await outcome->wait();
    // The dialog may have gone with its parent during the wait. Otherwise it is deleted later, not
    // here, because this code may be running from within its own _finish.
    if (dialog)
        dialog->deleteLater();
    co_return answer.value_or(false);
}

} // namespace quindle
