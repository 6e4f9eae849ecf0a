/*
 * Builds a frameless modal window that paints a rounded card behind one content widget and leaves
 * a margin for the shadow. A subclass hands in that widget through setCard, or lets setCardColumn
 * make it. The fixed-size layout then makes the window follow the card, and showing or resizing it
 * centres it again.
 */
#include "CardDialog.h"

#include "PopupSurface.h"
#include "theme/AppTheme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace quindle {

namespace {

Qt::WindowFlags windowFlagsFor(CardDialog::OutsideClick outsideClick)
{
    // A popup closes at a click anywhere outside it.
    const Qt::WindowFlags kind = outsideClick == CardDialog::OutsideClick::closes ? Qt::Popup : Qt::Dialog;
    return kind | Qt::FramelessWindowHint;
}

QRectF cardIn(const QWidget& dialog)
{
    // A window of 328 by 228 leaves a card of 300 by 200 at (14, 14).
    return QRectF(dialog.rect())
        .adjusted(CardDialog::shadowRoom, CardDialog::shadowRoom, -CardDialog::shadowRoom, -CardDialog::shadowRoom);
}

} // namespace

CardDialog::CardDialog(QWidget* parent, OutsideClick outsideClick, qreal cornerRadius)
    : QDialog(parent, windowFlagsFor(outsideClick))
    , _cornerRadius(cornerRadius)
{
    setModal(true);
    makeTranslucentPopup(this, roundedCardInset(shadowRoom, cornerRadius));
    // A window does not take its owner's look.
    AppTheme::apply(this, AppTheme::lightTheme());

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(shadowRoom, shadowRoom, shadowRoom, shadowRoom);
    frame->setSpacing(0);
    // The window takes the card's size, and grows with it.
    frame->setSizeConstraint(QLayout::SetFixedSize);
}

void CardDialog::setCard(QWidget* card)
{
    // Meant for one call: an earlier card would stay in the layout beside the new one.
    _card = card;
    layout()->addWidget(card);
}

QVBoxLayout* CardDialog::setCardColumn(int width, QMargins padding)
{
    auto* card = new QWidget(this);
    // Fixes the width alone, so the height still follows what the column holds.
    card->setFixedWidth(width);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(padding);
    column->setSpacing(0);
    setCard(card);
    return column;
}

void CardDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    AppTheme::paintCard(painter, cardIn(*this), _cornerRadius);
}

void CardDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Resizes before the window is visible are not acted on, so the first placement happens here.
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
    // The parent may be a nested widget, so its top-level window is measured. With no parent and
    // no screen the area stays invalid and the dialog is not moved.
    if (QWidget* owner = parentWidget())
        area = owner->window()->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

} // namespace quindle
