#include "AccountCard.h"

#include "SettingsPresentation.h"
#include "brand/BrandLogo.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "widgets/ElidedLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quindle {

namespace {
constexpr int logoSize = 48;
constexpr int cardRadius = 16;
// Less the margins of 18 above and below, 52 remains for the logo's 48 and for the button.
constexpr int cardHeight = 88;
} // namespace

_AccountCard::_AccountCard(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , _container(container)
{
    setObjectName(QStringLiteral("accountCard"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // As tall with "Subscribe" as without it, so that the page does not shift when the plan changes.
    setMinimumHeight(cardHeight);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 18, 20, 18);
    row->setSpacing(14);
    row->addWidget(logo(logoSize, this), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    _email = new ElidedLabel(settings::texts::noEmail, this);
    _email->setObjectName(QStringLiteral("accountEmail"));
    _email->setFont(TextStyle::make(16, QFont::DemiBold, colors::white, 1.3).font);
    _email->setColour(colors::white);
    _email->setTipsFullText(true);
    _plan = new ElidedLabel(settings::texts::noSubscription, this);
    _plan->setObjectName(QStringLiteral("accountPlan"));
    _plan->setFont(TextStyle::make(13, QFont::Normal, colors::white, 1.3).font);
    _plan->setColour(colors::withOpacity(colors::white, 0.85));
    column->addStretch(1);
    column->addWidget(_email);
    column->addWidget(_plan);
    column->addStretch(1);
    row->addLayout(column, 1);

    // A white button on the blue card; the theme's filled button brings its size, not its blue.
    Theme theme = AppTheme::lightTheme();
    theme.filledButtonShadow.reset();
    _subscribe = new QPushButton(settings::texts::subscribe, this);
    _subscribe->setObjectName(QStringLiteral("subscribeButton"));
    _subscribe->setAccessibleName(settings::texts::subscribe);
    AppTheme::setButtonRole(_subscribe, ButtonRole::filled, theme);
    _subscribe->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #009FE3; }"
                                             "QPushButton:hover { background: #F2FAFE; }"
                                             "QPushButton:pressed { background: #E0F3FC; }"));
    row->addWidget(_subscribe, 0, Qt::AlignVCenter);
    connect(_subscribe, &QPushButton::clicked, this, &_AccountCard::subscribeRequested);

    _attachMembership();
    // Log-out and deletion reset the membership state; the next reader gets a fresh holder.
    _container.onInstanceReplaced(membershipStateProvider, this, [this] {
        _attachMembership();
        _rebuild();
    });
    _rebuild();
}

_AccountCard::~_AccountCard()
{
    // The callback captures this, and the notifier is shared and may live on after the card.
    if (_membership)
        _membership->removeListener(_listener);
}

void _AccountCard::_attachMembership()
{
    // The id belongs to the old holder, so it is handed back before _membership points to another.
    // The first call, from the constructor, finds none.
    if (_membership)
        _membership->removeListener(_listener);
    _membership = _container.read(membershipStateProvider);
    _listener = _membership->addListener([this](const MembershipState&, const MembershipState&) { _rebuild(); });
}

void _AccountCard::setEmail(const std::optional<QString>& email)
{
    const QString text = settings::emailText(email);
    _email->setText(text);
}

QString _AccountCard::emailText() const
{
    return _email->text();
}

QString _AccountCard::planText() const
{
    return _plan->text();
}

void _AccountCard::_rebuild()
{
    const MembershipState& membership = _membership->state();
    const QString plan = settings::planLine(membership);
    _plan->setText(plan);
    _subscribe->setVisible(settings::offersSubscription(membership));
}

void _AccountCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Without this the default pen would outline the card.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors::brandBlue);
    painter.drawRoundedRect(QRectF(rect()), cardRadius, cardRadius);
}

} // namespace quindle
