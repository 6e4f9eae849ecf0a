#include "HomeScreen.h"

#include "ConnectionLogDialog.h"
#include "Engaged.h"
#include "KillSwitchBanner.h"
#include "LocationSidebar.h"
#include "account/PaywallFlow.h"
#include "account/TransientMessage.h"
#include "app/ProcessValues.h"
#include "brand/BrandGlobe.h"
#include "catalogue/TransportTokens.h"
#include "core/Async.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "finder/FindProtocolController.h"
#include "pathfinder/FindProtocolDialog.h"
#include "pathfinder/PathfinderOfferDialog.h"
#include "shell/Navigator.h"
#include "storage/PreferenceEvents.h"
#include "storage/PreferencesManager.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "tray/TrayPresentation.h"
#include "vpn/TransportSwitch.h"
#include "vpn/VPNManagerWindowsIkev2.h"
#include "widgets/ElapsedText.h"
#include "widgets/FlagCache.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace quindle {

namespace {

constexpr int panelMaxWidth = 500;
constexpr int globeSize = 200;
constexpr QSize flagSize{24, 16};
constexpr qreal flagRadius = 3;
constexpr int rowIcon = 20;
constexpr int rowHeight = 56;
// Room around the information card for its shadow; the shadow falls downwards, so less is kept above.
constexpr int cardShadowRoom = 10;
constexpr int cardShadowAbove = 6;
constexpr int mainButtonHeight = 56;

// A process-wide switch that nothing in this client sets. While it is false, a lost connection
// raises the kill-switch banner and brings the window back.
constexpr bool lossReactionsHeld = false;

// Keeps anything unforeseen of a detached operation from escaping into the event loop.
QCoro::Task<> startDetached(std::shared_ptr<VPNManagerNotifier> manager, VpnServer server)
{
    try {
        co_await manager->startVPN(std::move(server));
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Starting the tunnel failed: ") + failureText(error));
    }
}

QCoro::Task<> stopDetached(std::shared_ptr<VPNManagerNotifier> manager)
{
    try {
        co_await manager->stopVPN();
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Stopping the tunnel failed: ") + failureText(error));
    }
}

QCoro::Task<> runDetached(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("A dashboard operation failed: ") + failureText(error));
    }
}

// One line of text that asks for its whole width but makes do with less, cut with an ellipsis, so
// that no name from the server list can widen the window. The whole text stays readable as the
// "plainText" property, as with the other screens' labels.
class ElidingLabel : public QLabel {
public:
    ElidingLabel(Qt::Alignment alignment, QWidget* parent)
        : QLabel(parent)
    {
        setAlignment(alignment);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setTextFormat(Qt::PlainText);
    }

    void setFullText(const QString& text)
    {
        if (text == _full && !text.isNull())
            return;
        _full = text;
        setProperty("plainText", text);
        setAccessibleName(text);
        setToolTip(plainToolTip(text));
        _elide();
        updateGeometry();
    }

    QSize sizeHint() const override
    {
        const QMargins margins = contentsMargins();
        return {fontMetrics().horizontalAdvance(_full) + margins.left() + margins.right() + 1,
                QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        _elide();
    }

private:
    void _elide() { setText(fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, width()))); }

    QString _full;
};

// The white card under the connection's facts.
class InfoCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRectF card =
            QRectF(rect()).adjusted(cardShadowRoom, cardShadowAbove, -cardShadowRoom, -cardShadowRoom);
        AppTheme::paintCard(painter, card);
    }
};

QLabel* iconLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFixedSize(rowIcon, rowIcon);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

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

} // namespace

HomeScreen::HomeScreen(Navigator& navigator, HomeTimings timings, QWidget* parent)
    : QWidget(parent)
    , _navigator(navigator)
    , _container(navigator.container())
    , _timings(std::move(timings))
    , _window(std::make_unique<ScreenWindow>(this))
{
    setObjectName(QStringLiteral("homeScreen"));
    _attachVpn();
    _servers = _container.read(serverListProvider);
    _serversListener = _servers->addListener([this](const ServerListState&, const ServerListState&) {
        _loadOvpnProtocol();
        _rebuild();
    });
    _attachMembership();
    // A transport switch makes a new VPN manager; a log-out a new membership holder.
    _container.onInstanceReplaced(vpnManagerProvider, this, [this] {
        _attachVpn();
        _onVpnState(_vpn->state());
        _loadOvpnProtocol();
    });
    _container.onInstanceReplaced(membershipStateProvider, this, [this] {
        _attachMembership();
        _rebuild();
    });
    connect(&PreferenceEvents::instance(), &PreferenceEvents::killSwitchSaved, this, &HomeScreen::_followKillSwitch);

    _build();
    _rebuild();

    // After the first frame, a connection that is already up (restored at start-up) gets its
    // start time.
    QTimer::singleShot(0, this, [this] {
        if (_stillShown())
            _trackConnectedSince(_vpn->state().vpnStatus);
    });
    _maybeAutoConnect();
    _loadOvpnProtocol();
    _maybeShowPathfinderPromo();
}

HomeScreen::~HomeScreen()
{
    _cancelConnectingTimer();
    if (_vpn)
        _vpn->removeListener(_vpnListener);
    if (_servers)
        _servers->removeListener(_serversListener);
    if (_membership)
        _membership->removeListener(_membershipListener);
    if (_publicIp)
        _publicIp->removeListener(_publicIpListener);
}

void HomeScreen::setHomeWindow(std::unique_ptr<HomeWindow> window)
{
    _window = std::move(window);
}

bool HomeScreen::_stillShown() const
{
    return _navigator.holds(this);
}

// ---- shared state ----

void HomeScreen::_attachVpn()
{
    if (_vpn)
        _vpn->removeListener(_vpnListener);
    _vpn = _container.read(vpnManagerProvider);
    _vpnListener =
        _vpn->addListener([this](const VpnManagerState&, const VpnManagerState& next) { _onVpnState(next); });
}

void HomeScreen::_attachMembership()
{
    if (_membership)
        _membership->removeListener(_membershipListener);
    _membership = _container.read(membershipStateProvider);
    _membershipListener =
        _membership->addListener([this](const MembershipState&, const MembershipState&) { _rebuild(); });
}

void HomeScreen::_syncPublicIp(VpnStatus status)
{
    const bool wanted = home::watchesPublicIp(status);
    if (wanted && !_publicIp) {
        _publicIp = _container.watch(publicIpProvider);
        _publicIpListener =
            _publicIp->addListener([this](const PublicIpState&, const PublicIpState&) { _rebuild(); });
    } else if (!wanted && _publicIp) {
        _publicIp->removeListener(_publicIpListener);
        _publicIp.reset();
    }
}

void HomeScreen::_onVpnState(const VpnManagerState& next)
{
    const VpnStatus status = next.vpnStatus;
    const home::StatusReaction reaction = home::statusReaction(_lastStatus, status);
    _lastStatus = status;

    if (reaction.trackConnectedSince)
        _trackConnectedSince(status);
    if (reaction.cameUp) {
        _showKillSwitchBanner = false;
        // Only the IKEv2 tunnel has a kill switch; whether it guards this connection is decided now.
        if (WindowsVpnConfig::transport == tokens::ikev2)
            _armKillSwitch();
        else
            _killSwitchArmed = false;
        // The finder connects and disconnects on its own; its dialog stays in front.
        if (!finderOpen())
            _window->minimise();
        _window->setOverlay(tray::overlayFor(VpnStatus::connected, tray::connectedCountry(next)));
    } else if (reaction.wentDown) {
        _window->setOverlay(std::nullopt);
        // Whoever stopped the tunnel (this button, the tray, a log-out) has the manager record it.
        if (home::raisesKillSwitchBanner(_killSwitchArmed, _vpn->stopRequested(), finderOpen(), lossReactionsHeld)) {
            _showKillSwitchBanner = true;
            _rebuild();
            _window->bringToFront();
        }
    }

    switch (reaction.slowTimer) {
    case home::StatusReaction::SlowTimer::keep: break;
    case home::StatusReaction::SlowTimer::restart: _restartConnectingTimer(); break;
    case home::StatusReaction::SlowTimer::cancel: _cancelConnectingTimer(); break;
    }
    if (reaction.clearTroubleOffered)
        _troubleOffered = false;
    if (reaction.offerTrouble)
        _offerPathfinderOnTrouble();

    if (_logDialog)
        _logDialog->setLog(next.vpnLog);
    _rebuild();
}

QCoro::Task<> HomeScreen::_armKillSwitch()
{
    QPointer self = this;
    const quint64 changes = _killSwitchChanges;
    bool enabled = false;
    try {
        enabled = co_await PreferencesManager().getKillSwitch();
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Could not read the kill switch setting: ") + failureText(error));
        co_return;
    }
    // A change saved meanwhile is newer than what was read.
    if (!self || !_stillShown() || changes != _killSwitchChanges)
        co_return;
    _killSwitchArmed = enabled;
}

void HomeScreen::_followKillSwitch(bool enabled)
{
    // The switch turned on or off while a connection is up guards it, or no longer, from now on.
    ++_killSwitchChanges;
    _killSwitchArmed = enabled && WindowsVpnConfig::transport == tokens::ikev2;
    // Turned off, the block is lifted on the system as well: the banner's words would be untrue.
    if (!enabled && _showKillSwitchBanner) {
        _showKillSwitchBanner = false;
        _rebuild();
    }
}

void HomeScreen::_restartConnectingTimer()
{
    _cancelConnectingTimer();
    _connectingTimer = new QTimer(this);
    _connectingTimer->setSingleShot(true);
    _connectingTimer->setInterval(_timings.slowConnect);
    connect(_connectingTimer, &QTimer::timeout, this, &HomeScreen::_onSlowConnect);
    _connectingTimer->start();
}

void HomeScreen::_cancelConnectingTimer()
{
    if (_connectingTimer) {
        _connectingTimer->stop();
        _connectingTimer->deleteLater();
    }
    _connectingTimer = nullptr;
}

bool HomeScreen::connectingTimerRunning() const
{
    return _connectingTimer && _connectingTimer->isActive();
}

void HomeScreen::_onSlowConnect()
{
    if (_stillShown() && _vpn->state().vpnStatus == VpnStatus::connecting)
        _offerPathfinderOnTrouble();
}

// ---- layout ----

void HomeScreen::_build()
{
    const Theme theme = AppTheme::lightTheme();
    AppTheme::apply(this, theme);
    QPalette background = palette();
    background.setColor(QPalette::Window, colors::pageBackground);
    setPalette(background);
    setAutoFillBackground(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    _sidebar = new LocationSidebar(_container, this);
    row->addWidget(_sidebar);

    row->addWidget(_buildPanel(), 1);
}

QWidget* HomeScreen::_buildPanel()
{
    const Theme theme = AppTheme::lightTheme();
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("connectionArea"));
    auto* centring = new QHBoxLayout(area);
    centring->setContentsMargins(24, 20, 24, 20);
    centring->setSpacing(0);

    auto* panel = new QWidget(area);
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
    connect(_banner, &KillSwitchBanner::reconnectRequested, this, &HomeScreen::_reconnectFromBanner);
    connect(_banner, &KillSwitchBanner::restoreRequested, this, &HomeScreen::_restoreInternet);
    // The card below spends a few pixels on each side on its shadow; everything else lines up
    // with the card's edges, not with the shadow's.
    auto* bannerRow = new QHBoxLayout;
    bannerRow->setContentsMargins(cardShadowRoom, 0, cardShadowRoom, 0);
    bannerRow->addWidget(_banner);
    column->addLayout(bannerRow);

    _globe = new BrandGlobe(BrandGlobeConfig{.ink = GlobeInk::blueOnWhite, .idleDrift = false}, panel, _timings.globe);
    _globe->setObjectName(QStringLiteral("connectionGlobe"));
    _globe->setFixedSize(globeSize, globeSize);
    column->addWidget(_globe, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    auto* title = new ElidingLabel(Qt::AlignCenter, panel);
    title->setObjectName(QStringLiteral("statusTitle"));
    applyTextStyle(title, AppTheme::largeTitle());
    _title = title;
    column->addWidget(_title);
    column->addSpacing(6);

    auto* subtitleRow = new QHBoxLayout;
    subtitleRow->setSpacing(8);
    subtitleRow->addStretch(1);
    _flag = new QLabel(panel);
    _flag->setObjectName(QStringLiteral("statusFlag"));
    _flag->setFixedSize(flagSize);
    subtitleRow->addWidget(_flag);
    _subtitle = new ElidingLabel(Qt::AlignLeft | Qt::AlignVCenter, panel);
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
    connect(_mainButton, &QPushButton::clicked, this, &HomeScreen::_onMainButton);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(cardShadowRoom, 0, cardShadowRoom, 0);
    buttonRow->addWidget(_mainButton);
    column->addLayout(buttonRow);
    column->addSpacing(20 - cardShadowAbove);

    column->addWidget(_buildInfoCard(panel));
    column->addSpacing(8);

    _logLink = new QPushButton(home::texts::connectionLog, panel);
    _logLink->setObjectName(QStringLiteral("connectionLogLink"));
    AppTheme::setButtonRole(_logLink, ButtonRole::text, theme);
    _logLink->setIcon(iconFor(Icon::description, colors::brandBlue, 18));
    _logLink->setIconSize(QSize(18, 18));
    connect(_logLink, &QPushButton::clicked, this, &HomeScreen::_showLog);
    column->addWidget(_logLink, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return area;
}

QWidget* HomeScreen::_buildInfoCard(QWidget* parent)
{
    auto* card = new InfoCard(parent);
    card->setObjectName(QStringLiteral("connectionInfo"));
    auto* column = new QVBoxLayout(card);
    // Inside the card's 1 px border.
    column->setContentsMargins(cardShadowRoom + 1, cardShadowAbove + 1, cardShadowRoom + 1, cardShadowRoom + 1);
    column->setSpacing(0);

    // The protocol row is a button: it takes the user to the settings, where the protocol is chosen.
    _protocolRow = new QPushButton(card);
    _protocolRow->setObjectName(QStringLiteral("protocolRow"));
    _protocolRow->setFixedHeight(rowHeight);
    _protocolRow->setCursor(Qt::PointingHandCursor);
    _protocolRow->setAutoDefault(false);
    _protocolRow->setStyleSheet(QStringLiteral(
        "QPushButton#protocolRow { border: none; background: transparent; border-top-left-radius: 15px;"
        " border-top-right-radius: 15px; }"
        "QPushButton#protocolRow:hover, QPushButton#protocolRow:focus { background: #F5F7FA; }"));
    auto* protocol = new QHBoxLayout(_protocolRow);
    protocol->setContentsMargins(16, 0, 12, 0);
    protocol->setSpacing(12);
    auto* shield = iconLabel(_protocolRow, "protocolIcon");
    shield->setPixmap(iconPixmap(Icon::shield, colors::brandBlue, rowIcon, devicePixelRatioF()));
    protocol->addWidget(shield);
    protocol->addWidget(rowText(home::texts::protocol, rowLabelStyle(), _protocolRow));
    protocol->addStretch(1);
    _protocolValue = rowText({}, rowValueStyle(), _protocolRow, "protocolValue");
    protocol->addWidget(_protocolValue);
    auto* chevron = iconLabel(_protocolRow, "protocolChevron");
    chevron->setPixmap(iconPixmap(Icon::chevronRight, colors::secondaryText, rowIcon, devicePixelRatioF()));
    protocol->addWidget(chevron);
    connect(_protocolRow, &QPushButton::clicked, this, &HomeScreen::_openSettings);
    column->addWidget(_protocolRow);

    _connectedRow = new QWidget(card);
    _connectedRow->setObjectName(QStringLiteral("connectedForRow"));
    _connectedRow->setFixedHeight(rowHeight);
    auto* since = new QHBoxLayout(_connectedRow);
    since->setContentsMargins(16, 0, 16, 0);
    since->setSpacing(12);
    auto* timer = iconLabel(_connectedRow, "connectedForIcon");
    timer->setPixmap(iconPixmap(Icon::timer, colors::connectedGreen, rowIcon, devicePixelRatioF()));
    since->addWidget(timer);
    since->addWidget(rowText(home::texts::connectedFor, rowLabelStyle(), _connectedRow));
    since->addStretch(1);
    _elapsed = new ElapsedText(QDateTime(), rowValueStyle(), _connectedRow, _timings.elapsed);
    _elapsed->setAccessibleName(home::texts::connectedFor);
    // The row lies on the card's plain white; painting it itself, the text is all a tick repaints.
    _elapsed->setBackdrop(colors::white);
    since->addWidget(_elapsed);
    _connectedRow->hide();
    column->addWidget(_connectedRow);

    auto* line = divider(card);
    auto* inset = new QHBoxLayout;
    inset->setContentsMargins(16, 0, 16, 0);
    inset->addWidget(line);
    column->addLayout(inset);

    auto* ipRow = new QWidget(card);
    ipRow->setObjectName(QStringLiteral("ipRow"));
    ipRow->setFixedHeight(rowHeight);
    auto* ip = new QHBoxLayout(ipRow);
    ip->setContentsMargins(16, 0, 16, 0);
    ip->setSpacing(12);
    _ipIcon = iconLabel(ipRow, "ipIcon");
    ip->addWidget(_ipIcon);
    ip->addWidget(rowText(home::texts::yourIp, rowLabelStyle(), ipRow));
    ip->addStretch(1);
    _ipValue = rowText({}, rowValueStyle(), ipRow, "ipValue");
    _ipValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _ipValue->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    ip->addWidget(_ipValue);
    column->addWidget(ipRow);
    return card;
}

// ---- rebuild ----

void HomeScreen::_rebuild()
{
    if (!_mainButton)
        return;
    const VpnManagerState& vpn = _vpn->state();
    const VpnStatus status = vpn.vpnStatus;
    const VpnServerPtr selection = _servers->state().selectedServer;
    const bool hasPlan = _membership->state().isActive;
    _statusAtRebuild = status;
    _selectionAtRebuild = selection;
    _syncPublicIp(status);

    const VpnServer* display = home::displayServer(vpn, selection.get());

    // Whatever goes is hidden before whatever comes is shown: for a moment both would count
    // towards the window's minimum height, and a window that grows for that moment stays grown.
    if (_showKillSwitchBanner) {
        _globe->hide();
        _banner->show();
    } else {
        _banner->hide();
        _globe->show();
    }
    _globe->setConfiguration(BrandGlobeConfig{.place = home::globePlace(display),
                                              .connected = status == VpnStatus::connected,
                                              .ink = GlobeInk::blueOnWhite,
                                              .idleDrift = false});

    static_cast<ElidingLabel*>(_title)->setFullText(home::titleFor(display));
    const home::SubtitleLook subtitle = home::subtitleFor(display);
    const QPixmap flag = subtitle.flagCode.isEmpty()
                             ? QPixmap()
                             : FlagCache::flag(subtitle.flagCode, flagSize, devicePixelRatioF(), flagRadius);
    _flag->setPixmap(flag);
    _flag->setVisible(!flag.isNull());
    static_cast<ElidingLabel*>(_subtitle)->setFullText(subtitle.text);

    const home::MainButtonLook look = home::mainButtonLook(status, hasPlan, _labelOverride, _colorOverride);
    _mainButton->setText(look.label);
    _mainButton->setAccessibleName(look.label);
    _paintMainButton(look);
    // Locked, not disabled: a disabled button hands the keyboard focus on, and the next Space would
    // press whatever took it (the log, the protocol row).
    _mainButton->setProperty("locked", _busy);

    const bool showsTime = home::firstInfoRow(status, _connectedSince.has_value()) == home::FirstInfoRow::connectedFor;
    if (showsTime)
        _elapsed->setStart(*_connectedSince);
    (showsTime ? static_cast<QWidget*>(_protocolRow) : _connectedRow)->hide();
    (showsTime ? _connectedRow : static_cast<QWidget*>(_protocolRow))->show();
    const QString protocol = home::protocolLabel(WindowsVpnConfig::transport, _ovpnProtocol);
    _protocolValue->setText(protocol);
    _protocolRow->setAccessibleName(home::texts::protocol + QStringLiteral(": ") + protocol);

    std::optional<PublicIpState> lookup;
    if (_publicIp)
        lookup = _publicIp->state();
    const home::IpLook ip = home::ipLookFor(status, display, lookup);
    _ipValue->setText(ip.value);
    _ipValue->setAccessibleName(home::texts::yourIp + QStringLiteral(": ") + ip.value);
    _ipIcon->setPixmap(iconPixmap(ip.icon == home::IpIcon::unlockedOrange ? Icon::lockOpen : Icon::lock,
                                  home::ipIconColour(ip.icon), rowIcon, devicePixelRatioF()));
    _ipIcon->setProperty("iconKind", static_cast<int>(ip.icon));
}

void HomeScreen::_paintMainButton(const home::MainButtonLook& look)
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

// ---- the main button ----

void HomeScreen::_onMainButton()
{
    if (_busy)
        return;
    // Desktops have no haptic tap to request.
    const VpnStatus status = _statusAtRebuild;
    const VpnServerPtr selection = _selectionAtRebuild;
    const std::shared_ptr<VPNManagerNotifier> manager = _vpn;
    switch (home::pressActionFor(status)) {
    case home::PressAction::stop:
        stopDetached(manager);
        break;
    case home::PressAction::stopThenConnect:
        _stopThenConnect(manager, selection);
        break;
    case home::PressAction::connect:
        runDetached(_handleConnect(selection, manager));
        break;
    }

    _busy = true;
    const std::optional<home::ButtonOverride> override =
        home::pressOverride(status, _membership->state().isActive, selection != nullptr);
    _labelOverride = override ? std::optional(override->label) : std::nullopt;
    _colorOverride = override ? std::optional(override->colour) : std::nullopt;
    _rebuild();
    QTimer::singleShot(_timings.buttonLock, this, [this] {
        if (!_stillShown())
            return;
        _busy = false;
        _labelOverride.reset();
        _colorOverride.reset();
        _rebuild();
    });
}

QCoro::Task<> HomeScreen::_stopThenConnect(std::shared_ptr<VPNManagerNotifier> manager, VpnServerPtr selection)
{
    QPointer self = this;
    try {
        co_await manager->stopVPN();
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Stopping the tunnel failed: ") + failureText(error));
    }
    if (!self || !_stillShown())
        co_return;
    co_await _handleConnect(std::move(selection), _vpn);
}

QCoro::Task<> HomeScreen::_handleConnect(VpnServerPtr selection, std::shared_ptr<VPNManagerNotifier> manager)
{
    if (!_membership->state().isActive) {
        co_await _presentPaywall();
        co_return;
    }
    if (!selection) {
        showTransientMessage(this, home::texts::selectFirst, MessageTone::error);
        co_return;
    }
    // The manager turns every failure into state; nothing here waits for the tunnel.
    startDetached(std::move(manager), *selection);
}

QCoro::Task<> HomeScreen::_presentPaywall()
{
    co_await presentPaywallFlow(this);
}

// ---- the log ----

void HomeScreen::_showLog()
{
    if (_logDialog) {
        _logDialog->raise();
        _logDialog->activateWindow();
        return;
    }
    _logDialog = new ConnectionLogDialog(_vpn->state().vpnLog, this);
    _logDialog->open();
}

// ---- the protocol row and the banner ----

void HomeScreen::_openSettings()
{
    _container.read(navIndexProvider)->set(1);
}

void HomeScreen::_reconnectFromBanner()
{
    std::optional<VpnServer> target;
    if (const VpnServerPtr selection = _servers->state().selectedServer)
        target = *selection;
    else
        target = _vpn->state().connectedServer;
    if (target)
        startDetached(_vpn, *target);
    _showKillSwitchBanner = false;
    _rebuild();
}

void HomeScreen::_restoreInternet()
{
    // Never fails; the tunnel stays down.
    VPNManagerWindowsIkev2::disableKillSwitch();
    _showKillSwitchBanner = false;
    _rebuild();
}

// ---- reactions ----

QCoro::Task<> HomeScreen::_loadOvpnProtocol()
{
    QPointer self = this;
    std::optional<QString> saved;
    try {
        saved = co_await PreferencesManager().getOpenVPNProtocol();
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Could not read the OpenVPN protocol: ") + failureText(error));
        co_return;
    }
    if (!self || !_stillShown())
        co_return;
    _ovpnProtocol = home::ovpnProtocolFrom(saved);
    _rebuild();
}

QCoro::Task<> HomeScreen::_trackConnectedSince(VpnStatus status)
{
    QPointer self = this;
    PreferencesManager preferences;
    try {
        if (status == VpnStatus::connected) {
            if (_connectedSince)
                co_return;
            const QDateTime since = co_await preferences.connectedSinceOrNow();
            // A tunnel that went down meanwhile must not leave its start time behind for the next one.
            if (!self || !_stillShown() || _vpn->state().vpnStatus != VpnStatus::connected)
                co_return;
            _connectedSince = since;
            _rebuild();
            co_return;
        }
        if (status == VpnStatus::connecting) {
            co_await preferences.clearConnectedSince();
            if (!self)
                co_return;
        }
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Could not keep the connection's start time: ") + failureText(error));
        if (!self)
            co_return;
    }
    const bool ends = status == VpnStatus::connecting || status == VpnStatus::disconnected ||
                      status == VpnStatus::invalid || status == VpnStatus::error;
    if (ends && _stillShown() && _connectedSince) {
        _connectedSince.reset();
        _rebuild();
    }
}

QCoro::Task<> HomeScreen::_maybeAutoConnect()
{
    QPointer self = this;
    try {
        const bool autoConnect = co_await PreferencesManager().getAutoConnect();
        if (!autoConnect || !self || !_stillShown())
            co_return;
        co_await sleepFor(_timings.autoConnectWait);
        if (!self || !_stillShown())
            co_return;
        if (_vpn->state().vpnStatus != VpnStatus::disconnected)
            co_return;
        if (!_membership->state().isActive)
            co_return;
        // The selection arrives with the first server list; it is waited for a few seconds, no more.
        for (int round = 0; round < _timings.autoConnectRounds; ++round) {
            if (!self || !_stillShown())
                co_return;
            if (_vpn->state().vpnStatus != VpnStatus::disconnected)
                co_return;
            if (const VpnServerPtr selection = _servers->state().selectedServer) {
                startDetached(_vpn, *selection);
                co_return;
            }
            co_await sleepFor(_timings.autoConnectRound);
        }
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Auto-connect failed: ") + failureText(error));
    }
}

QCoro::Task<> HomeScreen::_maybeShowPathfinderPromo()
{
    QPointer self = this;
    try {
        PreferencesManager preferences;
        if (co_await preferences.getPathfinderPromoShown())
            co_return;
        if (co_await preferences.getAutoConnect() || !self || !_stillShown())
            co_return;
        co_await sleepFor(_timings.promotionWait);
        if (!self || !_stillShown())
            co_return;
        if (!_membership->state().isActive || _vpn->state().vpnStatus != VpnStatus::disconnected)
            co_return;
        // Marked before it shows, so that it never shows twice, whatever the answer.
        co_await preferences.setPathfinderPromoShown();
        if (!self || !_stillShown())
            co_return;
        const bool accepted = co_await _showPathfinderOffer(home::texts::promotionBody, home::texts::promotionDismiss,
                                                            home::texts::promotionTitle);
        if (accepted && self && _stillShown())
            co_await _runPathfinder();
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("The Pathfinder promotion failed: ") + failureText(error));
    }
}

QCoro::Task<> HomeScreen::_offerPathfinderOnTrouble()
{
    if (!_stillShown() || _troubleOffered || finderOpen())
        co_return;
    QPointer self = this;
    _troubleOffered = true;
    // After the frame that shows the failure.
    co_await yieldToEventLoop();
    if (!self || !_stillShown())
        co_return;
    try {
        const bool accepted = co_await _showPathfinderOffer(home::texts::troubleBody, home::texts::troubleDismiss,
                                                            home::texts::troubleTitle);
        if (accepted && self && _stillShown())
            co_await _runPathfinder();
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("The Pathfinder offer failed: ") + failureText(error));
    }
}

QCoro::Task<bool> HomeScreen::_showPathfinderOffer(QString body, QString dismissLabel, QString title)
{
    co_return co_await PathfinderOfferDialog::ask(this, std::move(title), std::move(body), std::move(dismissLabel));
}

QCoro::Task<> HomeScreen::_runPathfinder()
{
    QPointer self = this;
    // The container outlives the screen; the switch back below may have to run after it has gone.
    ProviderContainer& container = _container;
    const VpnServerPtr selection = _servers->state().selectedServer;
    if (!selection) {
        _openSettings();
        co_return;
    }
    try {
        const QString remembered = co_await currentDesktopToken();
        if (!self || !_stillShown())
            co_return;
        const std::optional<QString> winner =
            co_await FindProtocolDialog::show(this, *selection, container, _timings.finder);
        if (winner || !self || !_stillShown())
            co_return;
        // Nothing worked or the user gave up: the transport the finder left behind is the last one
        // it tried, not the user's. The location list goes back with it: the one in place may have
        // been built for the finder's winner, and would leave the user's transport nothing to connect.
        if (co_await currentDesktopToken() != remembered)
            co_await applyWindowsTransport(container, remembered);
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("The Pathfinder run failed: ") + failureText(error));
    }
}

} // namespace quindle
