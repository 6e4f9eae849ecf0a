#include "ConnectionPanel.h"

#include "ConnectionFactsCard.h"
#include "KillSwitchBanner.h"
#include "brand/BrandGlobe.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "widgets/ElidedLabel.h"
#include "widgets/FlagCache.h"
#include "widgets/Icons.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quindle {

namespace {

constexpr int panelMaxWidth = 500;
constexpr int globeSize = 200;
constexpr QSize flagSize{24, 16};
constexpr qreal flagRadius = 3;
constexpr int mainButtonHeight = 56;
constexpr int cardShadowRoom = ConnectionFactsCard::shadowRoom;

// The row of a full-width widget, in line with the card's edges rather than with its shadow's.
QHBoxLayout* alignedWithCard(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(cardShadowRoom, 0, cardShadowRoom, 0);
    row->addWidget(widget);
    return row;
}

} // namespace

ConnectionPanel::ConnectionPanel(const HomeTimings& timings, QWidget* parent)
    : QWidget(parent)
{
    const Theme theme = AppTheme::lightTheme();
    setObjectName(QStringLiteral("connectionArea"));
    auto* centring = new QHBoxLayout(this);
    centring->setContentsMargins(24, 20, 24, 20);
    centring->setSpacing(0);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("connectionPanel"));
    panel->setMaximumWidth(panelMaxWidth);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(0);
    centring->addWidget(panel, 1);
    centring->addStretch(0);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);

    _banner = new KillSwitchBanner(panel);
    _banner->hide();
    connect(_banner, &KillSwitchBanner::reconnectRequested, this, &ConnectionPanel::reconnectRequested);
    connect(_banner, &KillSwitchBanner::restoreRequested, this, &ConnectionPanel::restoreRequested);
    // The card below spends a few pixels on each side on its shadow; everything else lines up
    // with the card's edges, not with the shadow's.
    column->addLayout(alignedWithCard(_banner));

    _globe = new BrandGlobe(BrandGlobeConfig{.ink = GlobeInk::blueOnWhite, .idleDrift = false}, panel, timings.globe);
    _globe->setObjectName(QStringLiteral("connectionGlobe"));
    _globe->setFixedSize(globeSize, globeSize);
    column->addWidget(_globe, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    _title = new ElidedLabel({}, panel, Qt::AlignCenter, QSizePolicy::Preferred);
    _title->setTipsFullText(true);
    _title->setObjectName(QStringLiteral("statusTitle"));
    applyTextStyle(_title, AppTheme::largeTitle());
    column->addWidget(_title);
    column->addSpacing(6);

    auto* subtitleRow = new QHBoxLayout;
    subtitleRow->setSpacing(8);
    subtitleRow->addStretch(1);
    _flag = new QLabel(panel);
    _flag->setObjectName(QStringLiteral("statusFlag"));
    _flag->setFixedSize(flagSize);
    subtitleRow->addWidget(_flag);
    _subtitle = new ElidedLabel({}, panel, Qt::AlignLeft | Qt::AlignVCenter, QSizePolicy::Preferred);
    _subtitle->setTipsFullText(true);
    _subtitle->setObjectName(QStringLiteral("statusSubtitle"));
    applyTextStyle(_subtitle, AppTheme::mediumBody().withColour(colors::secondaryText));
    subtitleRow->addWidget(_subtitle);
    subtitleRow->addStretch(1);
    column->addLayout(subtitleRow);
    column->addSpacing(24);

    _mainButton = new QPushButton(home::texts::connect, panel);
    _mainButton->setObjectName(QStringLiteral("mainButton"));
    AppTheme::setButtonRole(_mainButton, ButtonRole::filled, theme);
    _mainButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _mainButton->setMinimumHeight(mainButtonHeight);
    connect(_mainButton, &QPushButton::clicked, this, &ConnectionPanel::mainButtonPressed);
    column->addLayout(alignedWithCard(_mainButton));
    column->addSpacing(20 - ConnectionFactsCard::shadowAbove);

    _facts = new ConnectionFactsCard(timings.elapsed, panel);
    connect(_facts, &ConnectionFactsCard::protocolPressed, this, &ConnectionPanel::settingsRequested);
    column->addWidget(_facts);
    column->addSpacing(8);

    _logLink = new QPushButton(home::texts::connectionLog, panel);
    _logLink->setObjectName(QStringLiteral("connectionLogLink"));
    AppTheme::setButtonRole(_logLink, ButtonRole::text, theme);
    _logLink->setIcon(iconFor(Icon::description, colors::brandBlue, 18));
    _logLink->setIconSize(QSize(18, 18));
    connect(_logLink, &QPushButton::clicked, this, &ConnectionPanel::logRequested);
    column->addWidget(_logLink, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void ConnectionPanel::setLook(const home::PanelLook& look)
{
    // Whatever goes is hidden before whatever comes is shown: for a moment both would count
    // towards the window's minimum height, and a window that grows for that moment stays grown.
    if (look.banner) {
        _globe->hide();
        _banner->show();
    } else {
        _banner->hide();
        _globe->show();
    }
    _globe->setConfiguration(BrandGlobeConfig{
        .place = look.globePlace, .connected = look.connected, .ink = GlobeInk::blueOnWhite, .idleDrift = false});

    _title->setText(look.title);
    const QPixmap flag = look.subtitle.flagCode.isEmpty()
                             ? QPixmap()
                             : FlagCache::flag(look.subtitle.flagCode, flagSize, devicePixelRatioF(), flagRadius);
    _flag->setPixmap(flag);
    _flag->setVisible(!flag.isNull());
    _subtitle->setText(look.subtitle.text);

    _mainButton->setText(look.button.label);
    _mainButton->setAccessibleName(look.button.label);
    _paintMainButton(look.button);
    // Locked, not disabled: a disabled button hands the keyboard focus on, and the next Space would
    // press whatever took it (the log, the protocol row).
    _mainButton->setProperty("locked", look.buttonLocked);

    _facts->setLook(look);
}

void ConnectionPanel::_paintMainButton(const home::MainButtonLook& look)
{
    if (look.colour == _paintedButtonColour)
        return;
    _paintedButtonColour = look.colour;
    // Only the colour is the button's own; the rest of its look is the theme's. Disabled during the
    // lock after a press, it keeps its colour.
    const QString colour = look.colour.name();
    _mainButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }"
                                              "QPushButton:hover { background: %2; }"
                                              "QPushButton:pressed { background: %3; }"
                                              "QPushButton:disabled { background: %1; color: white; }")
                                   .arg(colour, look.colour.darker(105).name(), look.colour.darker(112).name()));
    _mainButton->setProperty("buttonColour", look.colour);
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(_mainButton->graphicsEffect()))
        shadow->setColor(colors::withOpacity(look.colour, 0.35));
}

} // namespace quindle
