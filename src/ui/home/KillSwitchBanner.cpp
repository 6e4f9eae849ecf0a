/*
 * Builds the red-tinted warning card, with a heading, an explanation and two stacked buttons, and
 * paints its rounded background. It decides nothing itself: a click on either button leaves as one
 * of the banner's own signals, for its owner to act on. The contents are laid out once in the
 * constructor, and paintEvent draws only the box behind them.
 */
#include "KillSwitchBanner.h"

#include "HomePresentation.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "widgets/Icons.h"
#include "widgets/ParagraphLabel.h"
#include "widgets/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quindle {

namespace {
constexpr int radius = 16;
constexpr int iconSize = 24;
} // namespace

KillSwitchBanner::KillSwitchBanner(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("killSwitchBanner"));
    setAccessibleName(home::texts::bannerTitle);
    const Theme theme = AppTheme::lightTheme();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(0);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("bannerIcon"));
    // The pixel ratio is passed along because the size is in logical pixels: at a ratio of 2, an
    // icon of 24 covers 48 physical pixels a side.
    icon->setPixmap(iconPixmap(Icon::gppMaybe, colors::alertRed, iconSize, devicePixelRatioF()));
    heading->addWidget(icon, 0, Qt::AlignTop);
    auto* title = plainLabel(home::texts::bannerTitle, this);
    title->setObjectName(QStringLiteral("bannerTitle"));
    applyTextStyle(title, TextStyle::make(17, QFont::Bold, colors::mainText, 1.3));
    heading->addWidget(title, 1, Qt::AlignVCenter);
    column->addLayout(heading);
    column->addSpacing(8);

    auto* text =
        new ParagraphLabel(home::texts::bannerText, AppTheme::mediumBody().withColour(colors::secondaryText), this);
    text->setObjectName(QStringLiteral("bannerText"));
    text->setProperty("plainText", home::texts::bannerText);
    column->addWidget(text);
    column->addSpacing(16);

    _reconnect = new QPushButton(home::texts::reconnect, this);
    _reconnect->setObjectName(QStringLiteral("reconnectButton"));
    AppTheme::setButtonRole(_reconnect, ButtonRole::filled, theme);
    // Expanding lets the button fill the column's width, while Fixed holds its height at the size
    // hint.
    _reconnect->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(_reconnect);
    column->addSpacing(10);
    _restore = new QPushButton(home::texts::restoreInternet, this);
    _restore->setObjectName(QStringLiteral("restoreInternetButton"));
    AppTheme::setButtonRole(_restore, ButtonRole::outlined, theme);
    _restore->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(_restore);

    // Signal to signal: the click is emitted again as the banner's own, with no slot in between.
    connect(_reconnect, &QPushButton::clicked, this, &KillSwitchBanner::reconnectRequested);
    connect(_restore, &QPushButton::clicked, this, &KillSwitchBanner::restoreRequested);
}

void KillSwitchBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the half-pixel inset keeps the one-pixel border inside the
    // widget. At a width of 300 the box runs from 0.5 to 299.5 and the border covers 0 to 1 and
    // 299 to 300; without the inset its outer half would be clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colors::withOpacity(colors::alertRed, 0.55), 1));
    painter.setBrush(colors::withOpacity(colors::alertRed, 0.07));
    painter.drawRoundedRect(box, radius, radius);
}

} // namespace quindle
