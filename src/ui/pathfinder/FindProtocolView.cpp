/*
 * Draws the protocol finder's card and keeps it in step with the run. The constructor builds the
 * header, body and buttons once, and each part appends to the same column layout, so the order of
 * those calls is the order on screen. After that, setView is the one way in: it takes a complete
 * FinderView and rewrites badge, texts, progress line, rows and button from it. The buttons only
 * send signals out; the card itself changes when the next FinderView arrives.
 */
#include "FindProtocolView.h"

#include "TintedBadge.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "widgets/BusyIndicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quindle {

namespace {

constexpr int padding = 24;
constexpr int badgeDiameter = 40;
constexpr int badgeIcon = 22;
constexpr int stepIcon = 20;
// Smaller than the 20 pixel icon spot, which leaves 2 pixels free on each side of the ring.
constexpr int spinnerSize = 16;
constexpr qreal spinnerStroke = 2;
// Shared by the transport rows and the progress line, so a single row is exactly as high as the
// line.
constexpr int rowHeight = 40;

// Expects 0xRRGGBB. QColor::fromRgb ignores the top byte, so the result is opaque whatever is in
// it.
QColor colourOf(std::uint32_t rgb)
{
    return QColor::fromRgb(rgb);
}

// The spinner has no icon of its own, since a row shows a BusyIndicator for it; it shares the last
// return with radioEmpty. There is no default label, so a compiler can warn about a new enumerator
// that has no case here.
Icon iconOf(FinderIcon icon)
{
    switch (icon) {
    case FinderIcon::explore:
        return Icon::explore;
    case FinderIcon::checkCircle:
        return Icon::checkCircle;
    case FinderIcon::errorOutline:
        return Icon::errorOutline;
    case FinderIcon::radioEmpty:
    case FinderIcon::spinner:
        break;
    case FinderIcon::cancelOutline:
        return Icon::cancel;
    }
    return Icon::radioUnchecked;
}

TextStyle titleStyle()
{
    TextStyle style = AppTheme::largeBody();
    style.font.setWeight(QFont::DemiBold);
    return style;
}

TextStyle labelStyle()
{
    TextStyle style = AppTheme::mediumBody();
    style.font.setWeight(QFont::Medium);
    return style;
}

QLabel* textLabel(const char* name, const TextStyle& style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Location names come from the server list: never read as markup.
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(label, style);
    return label;
}

// One icon of the finder's line icons, in one colour.
class StepIcon : public QWidget {
public:
    explicit StepIcon(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(stepIcon, stepIcon);
    }

    void set(Icon icon, QColor colour)
    {
        // Each new FinderView sets all its rows again, so most calls may bring no change; leaving
        // early saves the repaint.
        if (icon == _icon && colour == _colour)
            return;
        _icon = icon;
        _colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintIcon(painter, _icon, QRectF(rect()), _colour);
    }

private:
    Icon _icon = Icon::radioUnchecked;
    QColor _colour = colors::hintOnWhite;
};

} // namespace

// One transport of the run: its state icon (a spinner while it is being tested), its name, and
// what became of it at the right end.
class FinderStepRow : public QWidget {
public:
    // The row starts with the icon in place, the spinner hidden and both texts empty, and means
    // nothing until set has been called.
    explicit FinderStepRow(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(rowHeight);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);

        // Both in one fixed spot, so that the label does not move when one replaces the other.
        auto* spot = new QWidget(this);
        spot->setFixedSize(stepIcon, stepIcon);
        auto* stack = new QHBoxLayout(spot);
        stack->setContentsMargins(0, 0, 0, 0);
        _icon = new StepIcon(spot);
        _icon->setObjectName(QStringLiteral("finderRowIcon"));
        _spinner = new BusyIndicator(BusyIndicator::Shape::ring, QSize(spinnerSize, spinnerSize), colors::brandBlue,
                                     spinnerStroke, spot);
        _spinner->setObjectName(QStringLiteral("finderRowSpinner"));
        _spinner->hide();
        // A box layout passes over hidden widgets, so whichever of the two is visible is centred
        // in the whole spot.
        stack->addWidget(_icon, 0, Qt::AlignCenter);
        stack->addWidget(_spinner, 0, Qt::AlignCenter);
        line->addWidget(spot);

        _label = textLabel("finderRowLabel", labelStyle(), this);
        // The stretch gives the label all the spare width, which pushes the state text to the
        // right end.
        line->addWidget(_label, 1);
        _state = textLabel("finderRowState", AppTheme::smallBody().withPixelSize(13), this);
        _state->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(_state);
    }

    // Brings the row to one transport's state. Names, texts and colours are all written anew, so a
    // row may be reused for a different transport; `divided` asks for a line along its top.
    void set(const FinderRow& row, bool divided)
    {
        setObjectName(QStringLiteral("finderRow-") + row.token);
        setProperty("token", row.token);
        const bool spinning = row.icon == FinderIcon::spinner;
        // While the spinner runs, the hidden icon keeps its old look. It is set again here before
        // it is next made visible, so the old one never shows.
        if (!spinning)
            _icon->set(iconOf(row.icon), colourOf(row.iconColour.value_or(finderColours::grey)));
        _icon->setVisible(!spinning);
        _spinner->setVisible(spinning);
        _label->setText(row.label);
        _state->setText(row.stateText);
        // Only a spinning or checkCircle row colours its text. An errorOutline row, for example,
        // keeps the secondary colour here even when its icon has a colour of its own.
        QColor stateColour = colors::secondaryText;
        if (spinning)
            stateColour = colors::brandBlue;
        else if (row.icon == FinderIcon::checkCircle)
            stateColour = colourOf(row.iconColour.value_or(finderColours::green));
        // Changing a copy replaces the text colour alone and keeps the palette's other roles.
        QPalette palette = _state->palette();
        palette.setColor(QPalette::WindowText, stateColour);
        _state->setPalette(palette);
        // Label "A" with state "B" is read out as "A: B"; without a state the colon goes too.
        setAccessibleName(row.stateText.isEmpty() ? row.label : row.label + QStringLiteral(": ") + row.stateText);
        if (divided != _divided) {
            _divided = divided;
            update();
        }
    }

protected:
    // The divider is painted over the row's own top pixel, so it adds nothing to the fixed row
    // height.
    void paintEvent(QPaintEvent*) override
    {
        if (!_divided)
            return;
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), 1), colors::border);
    }

private:
    StepIcon* _icon = nullptr;
    BusyIndicator* _spinner = nullptr;
    QLabel* _label = nullptr;
    QLabel* _state = nullptr;
    bool _divided = false;
};

// The column layout must be installed before the build methods run, because each of them fetches
// it through layout().
FindProtocolView::FindProtocolView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("findProtocolView"));
    setFixedWidth(cardWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, 16);
    column->setSpacing(0);
    _buildHeader();
    _buildBody();
    _buildButtons();
}

void FindProtocolView::_buildHeader()
{
    // The cast holds because the constructor has installed a QVBoxLayout on this widget; another
    // kind of layout there would break all three build methods.
    auto* column = static_cast<QVBoxLayout*>(layout());
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    _badge = new TintedBadge(badgeDiameter, badgeIcon, Icon::explore, colourOf(finderColours::blue), this);
    _badge->setObjectName(QStringLiteral("finderBadge"));
    header->addWidget(_badge, 0, Qt::AlignVCenter);
    _title = textLabel("finderTitle", titleStyle(), this);
    // The title has 220 pixels before it wraps: 320 for the card, less 48 of padding, 40 for the
    // badge and 12 of spacing.
    _title->setWordWrap(true);
    header->addWidget(_title, 1, Qt::AlignVCenter);
    column->addLayout(header);
    column->addSpacing(12);
    _subtitle = textLabel("finderSubtitle", AppTheme::mediumBody().withColour(colors::secondaryText), this);
    _subtitle->setWordWrap(true);
    column->addWidget(_subtitle);
    column->addSpacing(16);
}

void FindProtocolView::_buildBody()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    _progress = new QWidget(this);
    _progress->setObjectName(QStringLiteral("finderProgress"));
    _progress->setFixedHeight(rowHeight);
    auto* line = new QHBoxLayout(_progress);
    // The 2 pixels put this spinner exactly where a row's spinner stands, as that one is centred
    // in its spot: (20 - 16) / 2 = 2.
    line->setContentsMargins(2, 0, 0, 0);
    line->setSpacing(12);
    _progressSpinner = new BusyIndicator(BusyIndicator::Shape::ring, QSize(spinnerSize, spinnerSize), colors::brandBlue,
                                         spinnerStroke, _progress);
    _progressSpinner->setObjectName(QStringLiteral("finderProgressSpinner"));
    line->addWidget(_progressSpinner);
    _statusText = textLabel("finderStatusText", AppTheme::mediumBody().withColour(colors::secondaryText), _progress);
    line->addWidget(_statusText, 1);
    column->addWidget(_progress);

    _rowBox = new QWidget(this);
    _rowBox->setObjectName(QStringLiteral("finderRows"));
    auto* rows = new QVBoxLayout(_rowBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    _rowBox->hide();
    column->addWidget(_rowBox);
    column->addSpacing(16);
}

void FindProtocolView::_buildButtons()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    const Theme theme = AppTheme::lightTheme();
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    _cancelButton = new QPushButton(this);
    _cancelButton->setObjectName(QStringLiteral("finderCancelButton"));
    AppTheme::setButtonRole(_cancelButton, ButtonRole::text, theme);
    buttons->addWidget(_cancelButton);
    _doneButton = new QPushButton(this);
    _doneButton->setObjectName(QStringLiteral("finderDoneButton"));
    _doneButton->setMinimumWidth(112);
    AppTheme::setButtonRole(_doneButton, ButtonRole::filled, theme);
    // Hidden explicitly, so that Cancel counts as the button shown when _showButton first compares
    // the two.
    _doneButton->hide();
    buttons->addWidget(_doneButton);
    column->addLayout(buttons);

    connect(_cancelButton, &QPushButton::clicked, this, &FindProtocolView::cancelPressed);
    connect(_doneButton, &QPushButton::clicked, this, &FindProtocolView::donePressed);
}

// Nothing is compared with the view before, so any FinderView may follow any other, and the first
// may come before the dialog is open.
void FindProtocolView::setView(const FinderView& view)
{
    _badge->setIcon(iconOf(view.header.icon), colourOf(view.header.accent));
    _title->setText(view.header.title);
    _subtitle->setText(view.header.subtitle);
    _progress->setVisible(view.progressLine.has_value());
    _statusText->setText(view.progressLine.value_or(QString()));
    _showRows(view.rows);
    _showButton(view.button);
}

// The list of row widgets only grows. With three made and two wanted, the first two are refilled
// and the third is just hidden; a later list of three refills it before it is shown again.
void FindProtocolView::_showRows(const QList<FinderRow>& rows)
{
    // _rowBox owns the new rows as their parent; _rows only points to them.
    while (_rows.size() < rows.size()) {
        auto* row = new FinderStepRow(_rowBox);
        _rowBox->layout()->addWidget(row);
        _rows.append(row);
    }
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        // The check keeps rows[i] within the list when there are more widgets than rows. The first
        // row gets no divider.
        if (i < rows.size())
            _rows[i]->set(rows[i], i > 0);
        _rows[i]->setVisible(i < rows.size());
    }
    _rowBox->setVisible(!rows.isEmpty());
}

// A raised button means Done, any other kind Cancel. If that button is already the one shown, only
// its label is renewed and the focus is left alone.
void FindProtocolView::_showButton(const FinderButton& button)
{
    const bool finished = button.kind == FinderButton::Kind::raised;
    QPushButton* shown = finished ? _doneButton : _cancelButton;
    QPushButton* hidden = finished ? _cancelButton : _doneButton;
    shown->setText(button.label);
    shown->setAccessibleName(button.label);
    // isVisible() would be false for both buttons until the dialog is open; isVisibleTo(this)
    // tells which one is hidden within the card, even before then.
    if (!shown->isVisibleTo(this)) {
        // Must be read before hide(), since hiding a focused widget takes the focus from it.
        const bool hadFocus = hidden->hasFocus();
        shown->show();
        hidden->hide();
        // The keyboard stays on the dialog's one button.
        if (hadFocus)
            shown->setFocus();
    }
}

void FindProtocolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors::border, 1));
    painter.setBrush(colors::white);
    // The half pixel inset keeps the whole 1 pixel stroke inside the widget: at a width of 320 its
    // middle runs from 0.5 to 319.5. The outer edge has a radius of 15.5 + 0.5 = 16, the same as
    // CardDialog::cornerRadius.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);
}

} // namespace quindle
