#include "CardDialog.h"

#include "theme/AppTheme.h"
#include "widgets/PopupSurface.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace quindle {

CardDialog::CardDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setModal(true);
    // The card fills the window less its shadow room: the frame's margins below.
    makeTranslucentPopup(this, roundedCardInset(shadowRoom, cornerRadius));
    const Theme theme = AppTheme::lightTheme();
    // A window does not inherit its parent's palette or style sheet.
    AppTheme::apply(this, theme);

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(shadowRoom, shadowRoom, shadowRoom, shadowRoom);
    frame->setSpacing(0);
    // The window takes the card's size, and grows with it.
    frame->setSizeConstraint(QLayout::SetFixedSize);
}

void CardDialog::setCard(QWidget* card)
{
    _card = card;
    layout()->addWidget(card);
}

void CardDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF card =
        _card ? QRectF(_card->geometry()) : QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
    AppTheme::paintCard(painter, card, cornerRadius);
}

void CardDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    _centreOverOwner();
}

void CardDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A card that grows stays in the middle instead of running off downwards.
    if (isVisible())
        _centreOverOwner();
}

void CardDialog::_centreOverOwner()
{
    QRect area;
    if (QWidget* owner = parentWidget())
        area = owner->window()->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

} // namespace quindle
