/*
 * Builds a card of two visible rows split by a thin line, and paints the card's background behind
 * them. The constructor creates every widget once, including both candidates for the first row,
 * with their values still blank. setLook then fills in the values, chooses which candidate shows
 * and picks the address icon, so a change of state never rebuilds the layout. A click on the
 * protocol row leaves the card as the protocolPressed signal.
 */
#include "ConnectionFactsCard.h"

#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "widgets/ElapsedText.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quindle {

namespace {

constexpr int rowIcon = 20;
constexpr int rowHeight = 56;

// The label ignores the mouse, so that a click on the icon reaches the row beneath it; the
// protocol row is a button and depends on this. The object name is what rowIconOf searches by.
QLabel* iconLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedSize(rowIcon, rowIcon);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Like the icons, the text lets the mouse through to its row. A label that must react to the mouse
// has to switch the attribute off again, as the address does.
QLabel* rowText(const QString& text, const TextStyle& style, QWidget* parent, const char* name = nullptr)
{
    auto* label = plainLabel(text, parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    applyTextStyle(label, style);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain widget does not fill itself from its palette unless asked; without this the line
    // would be invisible.
    line->setAutoFillBackground(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, colors::border);
    line->setPalette(colours);
    return line;
}

TextStyle rowLabelStyle()
{
    return AppTheme::mediumBody().withColour(colors::secondaryText);
}

TextStyle rowValueStyle()
{
    TextStyle style = AppTheme::mediumBody();
    style.font.setWeight(QFont::DemiBold);
    return style;
}

// A row of the card: an icon, a label and, after a stretch, what follows.
QHBoxLayout* factRow(QWidget* row, const char* iconName, const QString& label, int rightMargin)
{
    row->setFixedHeight(rowHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, rightMargin, 0);
    layout->setSpacing(12);
    layout->addWidget(iconLabel(row, iconName));
    layout->addWidget(rowText(label, rowLabelStyle(), row));
    layout->addStretch(1);
    return layout;
}

// Finds the icon that factRow put in the row, so factRow must have run first with the same name.
// The result is used unchecked by the callers: a name that differs between the two calls gives
// null.
QLabel* rowIconOf(QWidget* row, const char* iconName)
{
    return row->findChild<QLabel*>(QLatin1String(iconName), Qt::FindDirectChildrenOnly);
}

} // namespace

ConnectionFactsCard::ConnectionFactsCard(const ElapsedTextTimings& elapsed, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("connectionInfo"));
    // The column has to exist before _buildIpRow runs, because that method adds its row through
    // layout(). The other two builders only create their rows and leave the adding to the
    // constructor.
    auto* column = new QVBoxLayout(this);
    // Inside the card's 1 px border.
    column->setContentsMargins(shadowRoom + 1, shadowAbove + 1, shadowRoom + 1, shadowRoom + 1);
    column->setSpacing(0);

    _buildProtocolRow();
    column->addWidget(_protocolRow);
    _buildConnectedRow(elapsed);
    // Starts hidden so that just one of the two first rows takes up space, even before the first
    // setLook.
    _connectedRow->hide();
    column->addWidget(_connectedRow);

    auto* inset = new QHBoxLayout;
    inset->setContentsMargins(16, 0, 16, 0);
    inset->addWidget(divider(this));
    column->addLayout(inset);

    _buildIpRow();
}

void ConnectionFactsCard::_buildProtocolRow()
{
    // A button: it takes the user to the settings, where the protocol is chosen.
    _protocolRow = new QPushButton(this);
    _protocolRow->setObjectName(QStringLiteral("protocolRow"));
    _protocolRow->setCursor(Qt::PointingHandCursor);
    _protocolRow->setAutoDefault(false);
    // The id selectors keep these rules to the button itself. Only the upper corners are rounded,
    // since the row fills the top of the card and its hover colour would otherwise stick out of
    // the card's corners.
    _protocolRow->setStyleSheet(
        QStringLiteral("QPushButton#protocolRow { border: none; background: transparent; border-top-left-radius: 15px;"
                       " border-top-right-radius: 15px; }"
                       "QPushButton#protocolRow:hover, QPushButton#protocolRow:focus { background: #F5F7FA; }"));
    QHBoxLayout* row = factRow(_protocolRow, "protocolIcon", home::texts::protocol, 12);
    rowIconOf(_protocolRow, "protocolIcon")
        ->setPixmap(iconPixmap(Icon::shield, colors::brandBlue, rowIcon, devicePixelRatioF()));
    _protocolValue = rowText({}, rowValueStyle(), _protocolRow, "protocolValue");
    row->addWidget(_protocolValue);
    auto* chevron = iconLabel(_protocolRow, "protocolChevron");
    chevron->setPixmap(iconPixmap(Icon::chevronRight, colors::secondaryText, rowIcon, devicePixelRatioF()));
    row->addWidget(chevron);
    connect(_protocolRow, &QPushButton::clicked, this, &ConnectionFactsCard::protocolPressed);
}

void ConnectionFactsCard::_buildConnectedRow(const ElapsedTextTimings& timings)
{
    _connectedRow = new QWidget(this);
    _connectedRow->setObjectName(QStringLiteral("connectedForRow"));
    QHBoxLayout* row = factRow(_connectedRow, "connectedForIcon", home::texts::connectedFor, 16);
    rowIconOf(_connectedRow, "connectedForIcon")
        ->setPixmap(iconPixmap(Icon::timer, colors::connectedGreen, rowIcon, devicePixelRatioF()));
    // Created with a null start time; setLook supplies the real one when this row is to be shown.
    _elapsed = new ElapsedText(QDateTime(), rowValueStyle(), _connectedRow, timings);
    _elapsed->setAccessibleName(home::texts::connectedFor);
    // The row lies on the card's plain white; painting it itself, the text is all a tick repaints.
    _elapsed->setBackdrop(colors::white);
    row->addWidget(_elapsed);
}

void ConnectionFactsCard::_buildIpRow()
{
    auto* ipRow = new QWidget(this);
    ipRow->setObjectName(QStringLiteral("ipRow"));
    QHBoxLayout* row = factRow(ipRow, "ipIcon", home::texts::yourIp, 16);
    _ipIcon = rowIconOf(ipRow, "ipIcon");
    _ipValue = rowText({}, rowValueStyle(), ipRow, "ipValue");
    _ipValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // rowText made the label ignore the mouse, which would make selecting the address impossible.
    _ipValue->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    row->addWidget(_ipValue);
    layout()->addWidget(ipRow);
}

void ConnectionFactsCard::setLook(const home::PanelLook& look)
{
    // The first row is either the time or the protocol. The row going away is hidden before the
    // other is shown, so the card never holds three rows at once. The start time is passed on only
    // when it will be seen; a hidden timer keeps its earlier one.
    const bool showsTime = look.firstRow == home::FirstInfoRow::connectedFor;
    if (showsTime)
        _elapsed->setStart(look.connectedSince);
    (showsTime ? static_cast<QWidget*>(_protocolRow) : _connectedRow)->hide();
    (showsTime ? _connectedRow : static_cast<QWidget*>(_protocolRow))->show();
    // Set even while the row is hidden, so it is already right when the row comes back.
    _protocolValue->setText(look.protocol);
    _protocolRow->setAccessibleName(home::texts::protocol + QStringLiteral(": ") + look.protocol);

    _ipValue->setText(look.ip.value);
    _ipValue->setAccessibleName(home::texts::yourIp + QStringLiteral(": ") + look.ip.value);
    _ipIcon->setPixmap(iconPixmap(look.ip.icon == home::IpIcon::unlockedOrange ? Icon::lockOpen : Icon::lock,
                                  home::ipIconColour(look.ip.icon), rowIcon, devicePixelRatioF()));
    // A pixmap cannot tell which icon it was made from; the property keeps the kind readable as a
    // number.
    _ipIcon->setProperty("iconKind", static_cast<int>(look.ip.icon));
}

void ConnectionFactsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The margins match the constructor's, less the border. At its natural height the widget is 7
    // + 56 + 1 + 56 + 11 = 131 high, so the card is 131 - 6 - 10 = 115: the 113 of the rows and
    // divider plus 1 for the border at each end.
    const QRectF card = QRectF(rect()).adjusted(shadowRoom, shadowAbove, -shadowRoom, -shadowRoom);
    AppTheme::paintCard(painter, card);
}

} // namespace quindle
