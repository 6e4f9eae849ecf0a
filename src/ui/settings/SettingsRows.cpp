#include "SettingsRows.h"

#include "SettingsPresentation.h"
#include "widgets/BusyIndicator.h"
#include "theme/Colors.h"
#include "theme/TextStyle.h"
#include "widgets/PopupSurface.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quindle {

namespace {

constexpr int rowHeight = 68;
// These three horizontal measures add up to textLeft: 16 + 36 + 14 = 66.
constexpr int sidePadding = 16;
constexpr int badgeSize = 36;
constexpr int badgeRadius = 10;
// Taken off on all four sides, this leaves a 20-pixel icon in the 36-pixel badge.
constexpr int badgeIconInset = 8;
constexpr int textGap = 14;
constexpr int trailingGap = 12;
constexpr int trailingIconSize = 22;
constexpr int spinnerSize = 18;
constexpr int switchWidth = 44;
constexpr int switchHeight = 26;
constexpr int switchKnob = 20;
constexpr int dropdownHeight = 38;
constexpr int dropdownRadius = 10;
constexpr qreal lockedDropdownOpacity = 0.6;
constexpr qreal lockedFinderOpacity = 0.6;

const QColor badgeTint = colors::withOpacity(colors::brandBlue, 0.10);
const QColor hoverFill{0xF9, 0xFA, 0xFB};
const QColor pressedFill = colors::quietButton;
const QColor switchOff{0xD0, 0xD5, 0xDD};
const QColor focusRing = colors::withOpacity(colors::brandBlue, 0.55);

// Left edge of the row's texts, where the dividers of a card begin too.
constexpr int textLeft = sidePadding + badgeSize + textGap;

// The font is built at the first call and then kept. A QFont needs the application object, which
// does not exist yet while file-scope constants are initialised. The two font functions below work
// the same way.
const QFont& titleFont()
{
    static const QFont font = TextStyle::make(15, QFont::DemiBold, colors::mainText, 1.3).font;
    return font;
}

const QFont& subtitleFont()
{
    static const QFont font = TextStyle::make(13, QFont::Normal, colors::secondaryText, 1.3).font;
    return font;
}

const QFont& dropdownFont()
{
    static const QFont font = TextStyle::make(14, QFont::DemiBold, colors::mainText, 1.3).font;
    return font;
}

// Icon badge, title and subtitle, laid out in `row` up to `right`.
void paintRowText(QPainter& painter, const QRect& row, int right, const RowText& text)
{
    // The painter's state is saved because callers go on drawing with it; their opacity still
    // applies to what is drawn here.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF badge(row.left() + sidePadding, row.center().y() - badgeSize / 2.0 + 0.5, badgeSize, badgeSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(badgeTint);
    painter.drawRoundedRect(badge, badgeRadius, badgeRadius);
    paintIcon(painter, text.icon, badge.adjusted(badgeIconInset, badgeIconInset, -badgeIconInset, -badgeIconInset),
              colors::brandBlue);

    const int left = row.left() + textLeft;
    // In a very narrow row `right` can lie left of the texts; the clamp keeps the width from going
    // negative.
    const int width = std::max(0, right - left);
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics subtitleMetrics(subtitleFont());
    // An empty subtitle counts as none, so the title is centred alone instead of sitting above a
    // blank line.
    const bool hasSubtitle = text.subtitle && !text.subtitle->isEmpty();
    const int gap = 2;
    // Title and subtitle are centred as one block. With line heights of 18 and 16 the block is 36
    // and starts at (68 - 36) / 2 = 16; the title alone would start at 25.
    const int block = titleMetrics.height() + (hasSubtitle ? gap + subtitleMetrics.height() : 0);
    int top = row.top() + (row.height() - block) / 2;

    painter.setFont(titleFont());
    painter.setPen(colors::mainText);
    painter.drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(text.title, Qt::ElideRight, width));
    if (hasSubtitle) {
        top += titleMetrics.height() + gap;
        painter.setFont(subtitleFont());
        painter.setPen(colors::secondaryText);
        painter.drawText(QRect(left, top, width, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(*text.subtitle, Qt::ElideRight, width));
    }
    painter.restore();
}

// The soft highlight of a row under the mouse or pressed; inset so that it stays inside the card.
void paintRowBackground(QPainter& painter, const QRect& row, bool hovered, bool pressed, bool focused)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(row).adjusted(4, 3, -4, -3);
    // Pressed wins over hovered when both hold.
    if (pressed || hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(pressed ? pressedFill : hoverFill);
        painter.drawRoundedRect(box, 12, 12);
    }
    if (focused) {
        painter.setPen(QPen(focusRing, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel pen is centred on its path, so moving the path in by 1 keeps the ring inside
        // the highlight's box. The radius shrinks by the same 1 to keep the corners parallel.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 11, 11);
    }
    painter.restore();
}

QString accessibleSubtitle(const std::optional<QString>& subtitle)
{
    return subtitle.value_or(QString());
}

} // namespace

// ---- SettingsSwitch ----

SettingsSwitch::SettingsSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    // Reached with Tab; a click does not leave a focus ring behind.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // nextCheckState() is empty, so isChecked() still holds the old value when clicked arrives,
    // and its negation is the value asked for. A click on an off switch emits
    // toggleRequested(true), and the knob moves when the owner answers with setOn(true).
    connect(this, &QAbstractButton::clicked, this, [this] { Q_EMIT toggleRequested(!isChecked()); });
}

// setChecked() does not emit clicked, so setting the value from here cannot come back as another
// toggleRequested.
void SettingsSwitch::setOn(bool on)
{
    if (isChecked() != on)
        setChecked(on);
}

void SettingsSwitch::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(_opacity, opacity))
        return;
    _opacity = opacity;
    update();
}

// The extra 6 pixels leave 3 on each side of the track for the focus ring: its path runs 2 outside
// the track and its 2-pixel pen reaches 1 further.
QSize SettingsSwitch::sizeHint() const
{
    return {switchWidth + 6, switchHeight + 6};
}

void SettingsSwitch::nextCheckState()
{
    // The owner sets the value once it has decided; a press alone changes nothing.
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(_opacity);
    const QRectF track((width() - switchWidth) / 2.0, (height() - switchHeight) / 2.0, switchWidth, switchHeight);
    const qreal radius = switchHeight / 2.0;
    if (hasFocus()) {
        painter.setPen(QPen(focusRing, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? colors::brandBlue : switchOff);
    painter.drawRoundedRect(track, radius, radius);
    const qreal margin = (switchHeight - switchKnob) / 2.0;
    // At the hinted width of 50 the track runs from 3 to 47 and the margin is 3, so the knob sits
    // at x = 6 when off and at 47 - 3 - 20 = 24 when on.
    const qreal x = isChecked() ? track.right() - margin - switchKnob : track.left() + margin;
    const QRectF knob(x, track.top() + margin, switchKnob, switchKnob);
    painter.setBrush(colors::withOpacity(Qt::black, 0.12));
    // The knob's shadow, one pixel lower; it has to be drawn before the knob that covers most of
    // it.
    painter.drawEllipse(knob.translated(0, 1));
    painter.setBrush(colors::white);
    painter.drawEllipse(knob);
}

// ---- _SettingsCard ----

_SettingsCard::_SettingsCard(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    // The border is drawn inside the card; a pixel between rows holds the divider.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(1);
}

void _SettingsCard::addRow(QWidget* row)
{
    // The cast relies on the constructor having installed a QVBoxLayout; another kind of layout
    // there would make it invalid. Adding the row also makes it a child of the card.
    static_cast<QVBoxLayout*>(layout())->addWidget(row);
}

void _SettingsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so it stays sharp and is not
    // cut off at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colors::border, 1));
    painter.setBrush(colors::white);
    painter.drawRoundedRect(card, 16, 16);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Starts at the second row because a divider belongs to the row below it. A hidden row
    // therefore takes its divider with it.
    for (int i = 1; i < layout()->count(); ++i) {
        const QWidget* row = layout()->itemAt(i)->widget();
        if (!row || !row->isVisible())
            continue;
        // The layout's spacing of 1 leaves exactly this pixel free above the row; without that
        // spacing the row would cover the line.
        const int y = row->geometry().top() - 1;
        // The line stops one pixel short of the right edge so that it does not run over the
        // border.
        painter.fillRect(QRect(textLeft, y, width() - textLeft - 1, 1), colors::border);
    }
}

// ---- _SettingsRow ----

_SettingsRow::_SettingsRow(Icon icon, const QString& title, Icon trailing, QWidget* parent)
    : QAbstractButton(parent)
    , _text{icon, title, std::nullopt}
    , _trailing(trailing)
    , _spinner(new BusyIndicator(BusyIndicator::Shape::ring, QSize(spinnerSize, spinnerSize), colors::brandBlue, 2,
                                 this))
{
    _spinner->setObjectName(QStringLiteral("rowSpinner"));
    _spinner->hide();
    // paintEvent() draws the title from _text; the button's own text is set as well but not
    // painted.
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the mouse enters or leaves, which the highlight in
    // paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void _SettingsRow::setSubtitle(const std::optional<QString>& subtitle)
{
    if (_text.subtitle == subtitle)
        return;
    _text.subtitle = subtitle;
    setAccessibleDescription(accessibleSubtitle(subtitle));
    update();
}

void _SettingsRow::setTrailingIcon(Icon icon)
{
    if (_trailing == icon)
        return;
    _trailing = icon;
    update();
}

void _SettingsRow::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(_opacity, opacity))
        return;
    _opacity = opacity;
    update();
}

// The spinner takes the place of the trailing icon: paintEvent() skips the icon while _working is
// set, so the flag has to change before the repaint.
void _SettingsRow::setWorking(bool working)
{
    if (_working == working)
        return;
    _working = working;
    _spinner->setVisible(working);
    _syncEnabled();
    update();
}

// Unlike working, held brings no spinner and leaves the trailing icon in place.
void _SettingsRow::setHeld(bool held)
{
    if (_held == held)
        return;
    _held = held;
    _syncEnabled();
}

QSize _SettingsRow::sizeHint() const
{
    return {360, rowHeight};
}

QSize _SettingsRow::minimumSizeHint() const
{
    return {textLeft + 80, rowHeight};
}

void _SettingsRow::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // Centres the spinner on the trailing icon's slot. The icon spans width - 38 to width - 16,
    // the spinner width - 36 to width - 18, and both are centred on width - 27. No layout does
    // this, so it is repeated on each resize.
    _spinner->move(width() - sidePadding - (trailingIconSize + spinnerSize) / 2, (height() - spinnerSize) / 2);
}

void _SettingsRow::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter activate the row here; other keys, such as Space, are left to the base
    // class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void _SettingsRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintRowBackground(painter, rect(), isEnabled() && underMouse(), isDown(), hasFocus());
    // Set after the background, so dimming affects the badge, texts and trailing icon but not the
    // highlight or the focus ring.
    painter.setOpacity(_opacity);
    const int trailingLeft = width() - sidePadding - trailingIconSize;
    // The icon's slot stays reserved while the spinner replaces it, so the texts do not shift when
    // work starts or ends.
    paintRowText(painter, rect(), trailingLeft - trailingGap, _text);
    if (!_working) {
        // Needed again here, because the paint helpers restore the painter and with it the hint
        // they turned on.
        painter.setRenderHint(QPainter::Antialiasing);
        paintIcon(painter, _trailing, QRectF(trailingLeft, (height() - trailingIconSize) / 2.0, trailingIconSize, trailingIconSize),
                  colors::hintOnWhite);
    }
}

// ---- _FindProtocolRow ----

_FindProtocolRow::_FindProtocolRow(QWidget* parent)
    : _SettingsRow(Icon::explore, settings::texts::pathfinder, Icon::chevronRight, parent)
{
    setObjectName(QStringLiteral("findProtocolRow"));
    // setLocked(false) returns early on a row that is not locked, so the unlocked subtitle has to
    // be set here.
    setSubtitle(settings::finderSubtitle(false));
}

// The lock changes subtitle, icon, opacity and cursor together, so that the row explains why it
// does not react. The flag is stored first, before _syncEnabled() runs.
void _FindProtocolRow::setLocked(bool locked)
{
    if (_locked == locked)
        return;
    _locked = locked;
    setSubtitle(settings::finderSubtitle(locked));
    setTrailingIcon(locked ? Icon::lock : Icon::chevronRight);
    setOpacity(locked ? lockedFinderOpacity : 1.0);
    setCursor(locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
    _syncEnabled();
}

// ---- _SettingsToggleRow ----

_SettingsToggleRow::_SettingsToggleRow(Icon icon, const QString& title, QWidget* parent)
    : QWidget(parent)
    , _text{icon, title, std::nullopt}
    , _switch(new SettingsSwitch(this))
    , _spinner(new BusyIndicator(BusyIndicator::Shape::ring, QSize(spinnerSize, spinnerSize), colors::brandBlue, 2,
                                 this))
{
    _switch->setObjectName(QStringLiteral("switch"));
    _switch->setAccessibleName(title);
    // No layout manages the switch, so it needs its size here; resizeEvent() reads that size to
    // place it.
    _switch->resize(_switch->sizeHint());
    _spinner->setObjectName(QStringLiteral("rowSpinner"));
    _spinner->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // The switch's request is passed on unchanged; the row does not set the value itself.
    connect(_switch, &SettingsSwitch::toggleRequested, this, &_SettingsToggleRow::toggleRequested);
}

void _SettingsToggleRow::setSubtitle(const std::optional<QString>& subtitle)
{
    if (_text.subtitle == subtitle)
        return;
    _text.subtitle = subtitle;
    // The description goes to the switch rather than the row, since the switch is the control that
    // takes the keyboard focus.
    _switch->setAccessibleDescription(accessibleSubtitle(subtitle));
    update();
}

void _SettingsToggleRow::setOn(bool on)
{
    _switch->setOn(on);
}

void _SettingsToggleRow::setAvailable(bool available, qreal dimmedOpacity)
{
    // dimmedOpacity counts only while the row is unavailable. The early return compares the
    // resulting opacity, so a different dimmed value passed to an available row changes nothing,
    // while on an unavailable row it does.
    const qreal opacity = available ? 1.0 : dimmedOpacity;
    if (_available == available && qFuzzyCompare(_opacity, opacity))
        return;
    _available = available;
    _opacity = opacity;
    // The switch paints itself as a separate widget, so the opacity of the row's painter does not
    // reach it.
    _switch->setOpacity(opacity);
    setCursor(available ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _syncSwitch();
    update();
}

void _SettingsToggleRow::setWorking(bool working)
{
    if (_working == working)
        return;
    _working = working;
    _spinner->setVisible(working);
    _syncSwitch();
}

void _SettingsToggleRow::setHeld(bool held)
{
    if (_held == held)
        return;
    _held = held;
    _syncSwitch();
}

void _SettingsToggleRow::_syncSwitch()
{
    // Clearing one flag is not enough if another still blocks: when work ends on a row that is
    // still held, the switch stays disabled.
    _switch->setEnabled(_available && !_working && !_held);
}

QSize _SettingsToggleRow::sizeHint() const
{
    return {360, rowHeight};
}

QSize _SettingsToggleRow::minimumSizeHint() const
{
    return {textLeft + 80 + switchWidth, rowHeight};
}

void _SettingsToggleRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize size = _switch->size();
    // The switch is 3 pixels wider than its track on each side, and the + 3 lines up the visible
    // track with the padding. In a row 400 wide the switch starts at 400 - 16 - 50 + 3 = 337, and
    // its track ends at 384, which is 16 from the edge. The spinner's + 3 likewise makes its gap
    // to the track 12.
    _switch->move(width() - sidePadding - size.width() + 3, (height() - size.height()) / 2);
    _spinner->move(_switch->x() - trailingGap - spinnerSize + 3, (height() - spinnerSize) / 2);
}

void _SettingsToggleRow::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // A left click anywhere on the row works the switch, provided the button is released inside
    // the row. Going through click() gives it the same path as a press on the switch, so the owner
    // still decides.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _switch->isEnabled())
        _switch->click();
}

void _SettingsToggleRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(_opacity);
    // The texts end before the leftmost visible control: the spinner while working, otherwise the
    // switch.
    const int right = (_working ? _spinner->x() : _switch->x()) - trailingGap;
    paintRowText(painter, rect(), right, _text);
}

// ---- _ProtocolDropdown ----

_ProtocolDropdown::_ProtocolDropdown(QWidget* parent)
    : QAbstractButton(parent)
    , _menu(new QMenu(this))
    , _spinner(new BusyIndicator(BusyIndicator::Shape::ring, QSize(spinnerSize, spinnerSize), colors::brandBlue, 2,
                                 this))
{
    setObjectName(QStringLiteral("protocolDropdown"));
    setAccessibleName(settings::texts::protocol);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _spinner->setObjectName(QStringLiteral("dropdownSpinner"));
    _spinner->hide();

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
    // Sets the mark on every entry, not just the new one, because the actions are not in an
    // exclusive group and the old mark would otherwise stay.
    for (QAction* action : _menu->actions())
        action->setChecked(action->data().toString() == token);
    // The size hint includes the current label, which can be wider than the offered ones when the
    // token is not in the list.
    updateGeometry();
    update();
}

QString _ProtocolDropdown::label() const
{
    return settings::protocolLabel(_selected);
}

void _ProtocolDropdown::setLocked(bool locked)
{
    if (_locked == locked)
        return;
    _locked = locked;
    // The menu is a window of its own and stays open when the button is disabled, so it is closed
    // here; otherwise an entry could still be chosen. setWorking() and setHeld() close it for the
    // same reason.
    if (locked)
        _menu->hide();
    setCursor(locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
    _syncEnabled();
    update();
}

void _ProtocolDropdown::setWorking(bool working)
{
    if (_working == working)
        return;
    _working = working;
    if (working)
        _menu->hide();
    _spinner->setVisible(working);
    _syncEnabled();
    update();
}

void _ProtocolDropdown::setHeld(bool held)
{
    if (_held == held)
        return;
    _held = held;
    if (held)
        _menu->hide();
    _syncEnabled();
}

void _ProtocolDropdown::_syncEnabled()
{
    setEnabled(!_locked && !_working && !_held);
}

// Only the lock dims the control; working and held leave it at full strength.
qreal _ProtocolDropdown::opacity() const
{
    return _locked ? lockedDropdownOpacity : 1.0;
}

void _ProtocolDropdown::openMenu()
{
    // Repeats the conditions of _syncEnabled(), so a direct call cannot open the menu while a
    // change is blocked.
    if (_locked || _working || _held || !isEnabled() || _menu->isVisible())
        return;
    const QSize menuSize = _menu->sizeHint();
    // Lines up the right edges of menu and button, 4 pixels below it. A menu 240 wide under a
    // button 180 wide starts 60 pixels to the left of the button.
    const QPoint below = mapToGlobal(QPoint(width() - menuSize.width(), height() + 4));
    // popup() returns at once, unlike exec(), so the choice arrives later through the triggered
    // handler.
    _menu->popup(below);
    // Highlights the selected entry, so that the arrow keys start from it.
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
    // Left padding, label, gap, icon and right padding: the label's width plus 52. paintEvent()
    // and resizeEvent() use the same numbers, so a change here has to be made there too.
    return {14 + widest + 8 + 18 + 12, dropdownHeight};
}

void _ProtocolDropdown::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // The same 18-pixel slot in which paintEvent() draws the arrow or the lock.
    _spinner->move(width() - 12 - spinnerSize, (height() - spinnerSize) / 2);
}

void _ProtocolDropdown::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Down opens the menu as well, as in a usual combo box.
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
    // Pressed comes before hovered, and a disabled button shows no hover fill.
    painter.setBrush(isDown() ? pressedFill : hovered ? hoverFill : colors::white);
    painter.drawRoundedRect(box, dropdownRadius, dropdownRadius);

    const QRectF iconBox(width() - 12 - 18, (height() - 18) / 2.0, 18, 18);
    painter.setFont(dropdownFont());
    painter.setPen(_locked ? colors::secondaryText : colors::mainText);
    // At the hinted width this is exactly the widest label: the icon starts at widest + 22, and
    // taking off the gap of 8 and the padding of 14 leaves `widest`. A narrower button elides the
    // label.
    const QRect textBox(14, 0, static_cast<int>(iconBox.left()) - 8 - 14, height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(dropdownFont()).elidedText(label(), Qt::ElideRight, textBox.width()));
    // While working, the slot is left empty for the spinner.
    if (!_working)
        paintIcon(painter, _locked ? Icon::lock : Icon::expandMore, iconBox, colors::secondaryText);
}

// ---- _ProtocolSelectorRow ----

_ProtocolSelectorRow::_ProtocolSelectorRow(QWidget* parent)
    : QWidget(parent)
    , _text{Icon::shield, settings::texts::protocol, std::nullopt}
    , _dropdown(new _ProtocolDropdown(this))
{
    setObjectName(QStringLiteral("protocolSelectorRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void _ProtocolSelectorRow::setSubtitle(const std::optional<QString>& subtitle)
{
    if (_text.subtitle == subtitle)
        return;
    _text.subtitle = subtitle;
    update();
}

QSize _ProtocolSelectorRow::sizeHint() const
{
    return {360, rowHeight};
}

QSize _ProtocolSelectorRow::minimumSizeHint() const
{
    return {textLeft + 80 + _dropdown->sizeHint().width(), rowHeight};
}

void _ProtocolSelectorRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize size = _dropdown->sizeHint();
    // The drop-down is placed from its size hint, against the right padding and centred
    // vertically. The hint already covers the longest offered label, so switching between offered
    // protocols needs no new placement.
    _dropdown->setGeometry(width() - sidePadding - size.width(), (height() - size.height()) / 2, size.width(),
                           size.height());
}

void _ProtocolSelectorRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The texts end 12 pixels before the drop-down. The row sets no opacity, so the badge and
    // texts keep full strength even when the drop-down dims itself.
    paintRowText(painter, rect(), _dropdown->x() - trailingGap, _text);
}

} // namespace quindle
