#include "ProtocolDropdown.h"

#include "SettingsPresentation.h"
#include "theme/TextStyle.h"
#include "widgets/BusyIndicator.h"
#include "widgets/PopupSurface.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace quindle {

using namespace rowlook;

namespace {

constexpr int dropdownHeight = 38;
constexpr int dropdownRadius = 10;
constexpr qreal lockedOpacity = 0.6;

const QFont& dropdownFont()
{
    static const QFont font = TextStyle::make(14, QFont::DemiBold, colors::mainText, 1.3).font;
    return font;
}

} // namespace

_ProtocolDropdown::_ProtocolDropdown(QWidget* parent)
    : QAbstractButton(parent)
    , _menu(new QMenu(this))
    , _spinner(rowSpinner("dropdownSpinner", this))
{
    setObjectName(QStringLiteral("protocolDropdown"));
    setAccessibleName(settings::texts::protocol);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    _menu->setObjectName(QStringLiteral("protocolMenu"));
    _menu->setAccessibleName(settings::texts::protocol);
    // Its sheet rounds its corners by 12 px.
    makeTranslucentPopup(_menu, roundedCardInset(0, 12));
    _menu->setWindowFlag(Qt::FramelessWindowHint);
    _menu->setWindowFlag(Qt::NoDropShadowWindowHint);
    _menu->setStyleSheet(QStringLiteral(
        "QMenu { background: white; border: 1px solid #E4E7EC; border-radius: 12px; padding: 6px; }"
        "QMenu::item { color: #101828; font-size: 14px; padding: 9px 36px 9px 14px; border-radius: 8px; }"
        "QMenu::item:selected { background: #F2F4F7; }"
        "QMenu::item:checked { color: #009FE3; font-weight: 600; }"
        "QMenu::indicator { width: 0px; height: 0px; }"));
    for (const settings::ProtocolChoice& choice : settings::protocolChoices()) {
        const QString token = choice.token.toString();
        QAction* action = _menu->addAction(settings::protocolLabel(token));
        action->setObjectName(QStringLiteral("protocolOption_") + token);
        action->setData(token);
        action->setCheckable(true);
        action->setToolTip(choice.description.toString());
    }
    connect(_menu, &QMenu::triggered, this, [this](QAction* action) {
        const QString token = action->data().toString();
        // The list marks the selection until the owner says otherwise.
        action->setChecked(token == _selected);
        Q_EMIT chosen(token);
    });
    connect(this, &QAbstractButton::clicked, this, &_ProtocolDropdown::openMenu);
}

void _ProtocolDropdown::setSelected(const QString& token)
{
    if (_selected == token)
        return;
    _selected = token;
    setText(label());
    setAccessibleDescription(label());
    for (QAction* action : _menu->actions())
        action->setChecked(action->data().toString() == token);
    updateGeometry();
    update();
}

QString _ProtocolDropdown::label() const
{
    return settings::protocolLabel(_selected);
}

void _ProtocolDropdown::setLocked(bool locked)
{
    if (!_activity.setLocked(locked))
        return;
    if (locked)
        _menu->hide();
    setCursor(locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
    _syncEnabled();
    update();
}

void _ProtocolDropdown::setWorking(bool working)
{
    if (!_activity.setWorking(working))
        return;
    if (working)
        _menu->hide();
    _spinner->setVisible(working);
    _syncEnabled();
    update();
}

void _ProtocolDropdown::setHeld(bool held)
{
    if (!_activity.setHeld(held))
        return;
    if (held)
        _menu->hide();
    _syncEnabled();
}

void _ProtocolDropdown::_syncEnabled()
{
    setEnabled(_activity.takesInput());
}

qreal _ProtocolDropdown::opacity() const
{
    return _activity.isLocked() ? lockedOpacity : 1.0;
}

void _ProtocolDropdown::openMenu()
{
    if (!_activity.takesInput() || !isEnabled() || _menu->isVisible())
        return;
    const QSize menuSize = _menu->sizeHint();
    const QPoint below = mapToGlobal(QPoint(width() - menuSize.width(), height() + 4));
    _menu->popup(below);
    for (QAction* action : _menu->actions())
        if (action->data().toString() == _selected)
            _menu->setActiveAction(action);
}

QSize _ProtocolDropdown::sizeHint() const
{
    // As wide as the longest label, so the row does not shift when the choice changes.
    const QFontMetrics metrics(dropdownFont());
    int widest = 0;
    for (const settings::ProtocolChoice& choice : settings::protocolChoices())
        widest = std::max(widest, metrics.horizontalAdvance(settings::protocolLabel(choice.token.toString())));
    widest = std::max(widest, metrics.horizontalAdvance(label()));
    return {14 + widest + 8 + 18 + 12, dropdownHeight};
}

void _ProtocolDropdown::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    _spinner->move(width() - 12 - spinnerSize, (height() - spinnerSize) / 2);
}

void _ProtocolDropdown::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        if (isEnabled())
            click();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void _ProtocolDropdown::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool hovered = isEnabled() && underMouse();
    painter.setPen(QPen(hasFocus() ? focusRing : colors::border, hasFocus() ? 2 : 1));
    painter.setBrush(isDown() ? pressedFill : hovered ? hoverFill : colors::white);
    painter.drawRoundedRect(box, dropdownRadius, dropdownRadius);

    const QRectF iconBox(width() - 12 - 18, (height() - 18) / 2.0, 18, 18);
    painter.setFont(dropdownFont());
    painter.setPen(_activity.isLocked() ? colors::secondaryText : colors::mainText);
    const QRect textBox(14, 0, static_cast<int>(iconBox.left()) - 8 - 14, height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(dropdownFont()).elidedText(label(), Qt::ElideRight, textBox.width()));
    if (!_activity.isWorking())
        paintIcon(painter, _activity.isLocked() ? Icon::lock : Icon::expandMore, iconBox, colors::secondaryText);
}

} // namespace quindle
