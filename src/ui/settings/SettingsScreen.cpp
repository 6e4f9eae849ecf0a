#include "SettingsScreen.h"

#include "AccountCard.h"
#include "ConfirmedAction.h"
#include "SettingsAlertDialog.h"
#include "SettingsRows.h"
#include "SettingsVersion.h"
#include "account/BrowserLauncher.h"
#include "account/LoginNotifier.h"
#include "account/PaywallFlow.h"
#include "account/TransientMessage.h"
#include "account/WebSession.h"
#include "app/DeploymentSettings.h"
#include "app/ProcessValues.h"
#include "catalogue/TransportTokens.h"
#include "core/UserFacingError.h"
#include "pathfinder/FindProtocolDialog.h"
#include "widgets/BusyButton.h"
#include "shell/Navigator.h"
#include "shell/Routes.h"
#include "storage/PreferencesManager.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "vpn/TransportSwitch.h"
#include "vpn/VPNManagerWindowsIkev2.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quindle {

using namespace settings;

namespace {
constexpr int contentMaxWidth = 600;
constexpr int sideMargin = 24;
constexpr qreal unavailableOpacity = 0.5;

QLabel* sectionCaption(const QString& text, const char* name, QWidget* parent)
{
    auto* caption = new QLabel(text, parent);
    caption->setObjectName(QLatin1String(name));
    caption->setTextFormat(Qt::PlainText);
    applyTextStyle(caption, TextStyle::make(13, QFont::DemiBold, colors::secondaryText, 1.3));
    caption->setContentsMargins(4, 0, 0, 0);
    return caption;
}

// The page's link-like buttons: the theme's text button in the colour the page asks for.
QPushButton* textButton(const QString& label, const char* name, const QString& look, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(label);
    AppTheme::setButtonRole(button, ButtonRole::text, AppTheme::lightTheme());
    button->setStyleSheet(look);
    return button;
}
} // namespace

SettingsScreen::SettingsScreen(Navigator& navigator, QWidget* parent)
    : SettingsScreen(navigator, SettingsTimings{}, parent)
{
}

SettingsScreen::SettingsScreen(Navigator& navigator, SettingsTimings timings, QWidget* parent)
    : QWidget(parent)
    , _navigator(navigator)
    , _container(navigator.container())
    , _timings(std::move(timings))
{
    setObjectName(QStringLiteral("settingsScreen"));
    _attachVpn();
    _servers = _container.read(serverListProvider);
    // The auto-connect line names the selected location.
    _serversListener = _servers->addListener([this](const ServerListState&, const ServerListState&) {
        if (_state.autoConnect)
            _rebuild();
    });
    // Every transport switch, here or elsewhere (the dashboard, the finder), brings a new manager.
    _container.onInstanceReplaced(vpnManagerProvider, this, [this] {
        _attachVpn();
        _rebuild();
        _loadProtocol();
        _loadKillSwitch();
    });

    _build();
    _rebuild();

    // Started together; none waits for another.
    _loadEmail();
    _loadAutoConnect();
    _loadProtocol();
    _loadKillSwitch();
    _loadVersion();
}

SettingsScreen::~SettingsScreen()
{
    if (_vpn)
        _vpn->removeListener(_vpnListener);
    if (_servers)
        _servers->removeListener(_serversListener);
}

bool SettingsScreen::_stillShown() const
{
    return _navigator.holds(this);
}

void SettingsScreen::_attachVpn()
{
    if (_vpn)
        _vpn->removeListener(_vpnListener);
    _vpn = _container.read(vpnManagerProvider);
    _vpnListener = _vpn->addListener([this](const VpnManagerState&, const VpnManagerState&) { _rebuild(); });
}

// ---- layout ----

void SettingsScreen::_build()
{
    AppTheme::apply(this, AppTheme::lightTheme());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("settingsScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from control to control, and the area scrolls to each; it is no stop of its own.
    _scroll->setFocusPolicy(Qt::NoFocus);
    // A slim bar that leaves the page its colour.
    _scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px 4px 0; }"
        "QScrollBar::handle:vertical { background: #D0D5DD; border-radius: 4px; min-height: 40px; }"
        "QScrollBar::handle:vertical:hover { background: #98A2B3; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    _scroll->setWidget(_buildContent());
    // The page below shows through: the scroll area fills its viewport and content by default.
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->widget()->setAutoFillBackground(false);
    column->addWidget(_scroll);
}

void SettingsScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colors::pageBackground);
}

QWidget* SettingsScreen::_buildContent()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    content->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(sideMargin, 28, sideMargin, 24);
    centring->setSpacing(0);

    auto* page = new QWidget(content);
    page->setObjectName(QStringLiteral("settingsColumn"));
    page->setMaximumWidth(contentMaxWidth);
    page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(0);
    centring->addWidget(page, 1);
    centring->addStretch(0);

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = new QLabel(texts::title, page);
    title->setObjectName(QStringLiteral("settingsTitle"));
    title->setTextFormat(Qt::PlainText);
    applyTextStyle(title, AppTheme::largeTitle().withPixelSize(28));
    title->setAccessibleName(texts::title);
    column->addWidget(title);
    column->addSpacing(20);

    _accountCard = new _AccountCard(_container, page);
    connect(_accountCard, &_AccountCard::subscribeRequested, this, [this] { presentPaywallFlow(this); });
    column->addWidget(_accountCard);
    column->addSpacing(28);

    column->addWidget(sectionCaption(texts::vpnSection, "vpnCaption", page));
    column->addSpacing(8);
    auto* vpnCard = new _SettingsCard(page);
    vpnCard->setObjectName(QStringLiteral("vpnCard"));
    _protocolRow = new _ProtocolSelectorRow(vpnCard);
    connect(_protocolRow->dropdown(), &_ProtocolDropdown::chosen, this, [this](const QString& token) {
        _setProtocol(token);
    });
    _findRow = new _FindProtocolRow(vpnCard);
    connect(_findRow, &QAbstractButton::clicked, this, [this] { _findBestProtocol(); });
    _autoConnectRow = new _SettingsToggleRow(Icon::powerSettings, texts::autoConnect, vpnCard);
    _autoConnectRow->setObjectName(QStringLiteral("autoConnectRow"));
    connect(_autoConnectRow, &_SettingsToggleRow::toggleRequested, this, [this](bool on) { _setAutoConnect(on); });
    _killSwitchRow = new _SettingsToggleRow(Icon::gppMaybe, texts::killSwitch, vpnCard);
    _killSwitchRow->setObjectName(QStringLiteral("killSwitchRow"));
    connect(_killSwitchRow, &_SettingsToggleRow::toggleRequested, this, [this](bool on) { _setKillSwitch(on); });
    vpnCard->addRow(_protocolRow);
    vpnCard->addRow(_findRow);
    vpnCard->addRow(_autoConnectRow);
    vpnCard->addRow(_killSwitchRow);
    column->addWidget(vpnCard);
    column->addSpacing(28);

    column->addWidget(sectionCaption(texts::helpSection, "helpCaption", page));
    column->addSpacing(8);
    auto* helpCard = new _SettingsCard(page);
    helpCard->setObjectName(QStringLiteral("helpCard"));
    _docsRow = new _SettingsRow(Icon::menuBook, texts::documentation, Icon::openInNew, helpCard);
    _docsRow->setObjectName(QStringLiteral("documentationRow"));
    connect(_docsRow, &QAbstractButton::clicked, this, [this] { _openDocs(); });
    helpCard->addRow(_docsRow);
    column->addWidget(helpCard);
    column->addSpacing(28);

    _logOutButton = new BusyButton(texts::logOut, colors::alertRed, page);
    _logOutButton->setObjectName(QStringLiteral("logOutButton"));
    _logOutButton->setAccessibleName(texts::logOut);
    AppTheme::setButtonRole(_logOutButton, ButtonRole::text, AppTheme::lightTheme());
    _logOutButton->setStyleSheet(QStringLiteral("QPushButton { color: #FF4757; }"
                                                "QPushButton:pressed { background: rgba(255, 71, 87, 0.08); }"));
    _logOutButton->setMinimumWidth(120);
    connect(_logOutButton, &QPushButton::clicked, this, [this] { _showLogoutDialog(); });
    column->addWidget(_logOutButton, 0, Qt::AlignHCenter);
    column->addSpacing(6);

    _version = new QLabel(page);
    _version->setObjectName(QStringLiteral("versionLine"));
    _version->setTextFormat(Qt::PlainText);
    _version->setAlignment(Qt::AlignHCenter);
    applyTextStyle(_version, AppTheme::smallBody().withColour(colors::hintOnWhite));
    column->addWidget(_version);
    column->addSpacing(2);

    _deleteButton = textButton(texts::deleteAccount, "deleteAccountButton",
                               QStringLiteral("QPushButton { color: #98A2B3; font-size: 12px; font-weight: 400;"
                                              " text-decoration: underline; padding: 6px 10px; }"),
                               page);
    connect(_deleteButton, &QPushButton::clicked, this, [this] { _showDeleteAccountDialog(); });
    column->addWidget(_deleteButton, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Top to bottom, as the page reads.
    QWidget* order[] = {_accountCard->subscribeButton(), _protocolRow->dropdown(), _findRow,
                        _autoConnectRow->toggle(),       _killSwitchRow->toggle(), _docsRow,
                        _logOutButton,                   _deleteButton};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    return content;
}

// ---- rebuild ----

void SettingsScreen::_rebuild()
{
    const VpnManagerState& vpn = _vpn->state();
    const bool busy = isBusy(vpn.vpnStatus);
    const QString token = _state.selectedToken();
    const bool held = _work != Work::none;
    const auto working = [this](Work work) { return _work == work && !_asking; };

    _accountCard->setEmail(_state.email);

    _ProtocolDropdown* dropdown = _protocolRow->dropdown();
    dropdown->setSelected(token);
    dropdown->setLocked(busy);
    dropdown->setWorking(working(Work::protocol));
    dropdown->setHeld(held);
    _protocolRow->setSubtitle(protocolSubtitle(token, busy));

    _findRow->setLocked(busy);
    _findRow->setWorking(working(Work::finder));
    _findRow->setHeld(held);

    _autoConnectRow->setOn(_state.autoConnect);
    _autoConnectRow->setSubtitle(_autoConnectSubtitle(_state.autoConnect, _servers->state().selectedServer.get()));

    _killSwitchRow->setOn(_state.killSwitch);
    _killSwitchRow->setSubtitle(killSwitchSubtitle(token));
    _killSwitchRow->setAvailable(killSwitchAvailable(token), unavailableOpacity);
    _killSwitchRow->setWorking(working(Work::killSwitch));
    _killSwitchRow->setHeld(held);

    const QString version = _state.versionLine.value_or(QString());
    if (_version->text() != version)
        _version->setText(version);
}

void SettingsScreen::_beginWork(Work work, bool asking)
{
    _work = work;
    _asking = asking;
    _rebuild();
}

void SettingsScreen::_endWork()
{
    _work = Work::none;
    _asking = false;
    _rebuild();
}

void SettingsScreen::_report(const std::exception_ptr& failure)
{
    showTransientMessage(this, userFacingError(failure));
}

QString SettingsScreen::_connectedIp() const
{
    const std::optional<VpnServer>& server = _vpn->state().connectedServer;
    return server ? server->ip : QString();
}

// ---- loads ----

template <typename T, typename Apply>
QCoro::Task<> SettingsScreen::_loadStored(QCoro::Task<T> (PreferencesManager::*read)(), Apply apply)
{
    QPointer self = this;
    std::optional<T> value;
    std::exception_ptr failure;
    try {
        PreferencesManager preferences;
        value.emplace(co_await (preferences.*read)());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !_stillShown())
        co_return;
    if (failure) {
        _report(failure);
        co_return;
    }
    apply(std::move(*value));
    _rebuild();
}

QCoro::Task<> SettingsScreen::_loadEmail()
{
    return _loadStored(&PreferencesManager::getUserEmail,
                       [this](std::optional<QString> email) { _state.email = std::move(email); });
}

QCoro::Task<> SettingsScreen::_loadAutoConnect()
{
    return _loadStored(&PreferencesManager::getAutoConnect,
                       [this](bool autoConnect) { _state.autoConnect = autoConnect; });
}

QCoro::Task<> SettingsScreen::_loadProtocol()
{
    return _loadStored(&PreferencesManager::getOpenVPNProtocol, [this](std::optional<QString> stored) {
        // The transport as it is now, after the read: a switch may have happened meanwhile.
        _state.transportFamily = WindowsVpnConfig::transport;
        _state.openVpnProtocol = openVpnProtocolFrom(stored);
    });
}

QCoro::Task<> SettingsScreen::_loadKillSwitch()
{
    return _loadStored(&PreferencesManager::getKillSwitch, [this](bool stored) {
        _state.killSwitch = killSwitchShownOn(stored, WindowsVpnConfig::transport);
    });
}

QCoro::Task<> SettingsScreen::_loadVersion()
{
    _state.versionLine = versionLine(builtVersion(), builtNumber());
    _rebuild();
    co_return;
}

// ---- transport ----

bool SettingsScreen::_endTransportWork(const std::exception_ptr& failure)
{
    _endWork();
    if (!_stillShown())
        return false;
    if (failure) {
        // Show what is really in place now, whatever step failed.
        _report(failure);
        _loadProtocol();
        _loadKillSwitch();
        return false;
    }
    return true;
}

QCoro::Task<> SettingsScreen::_setProtocol(QString token)
{
    if (token == _state.selectedToken() || _work != Work::none)
        co_return;
    QPointer self = this;
    ProviderContainer& container = _container;
    _beginWork(Work::protocol);
    std::exception_ptr failure;
    try {
        co_await applyWindowsTransport(container, token);
        // The kill switch exists only on IKEv2: any other transport turns it off, stored and live.
        if (token != tokens::ikev2) {
            co_await PreferencesManager().saveKillSwitch(false);
            co_await VPNManagerWindowsIkev2::disableKillSwitch();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!_endTransportWork(failure))
        co_return;
    if (token != tokens::ikev2)
        _state.killSwitch = false;
    const FamilyAfterSwitch after = familyAfterSwitch(token);
    _state.transportFamily = after.family;
    if (after.openVpnProtocol)
        _state.openVpnProtocol = *after.openVpnProtocol;
    _rebuild();
}

// ---- kill switch ----

QCoro::Task<> SettingsScreen::_setKillSwitch(bool on)
{
    if (_work != Work::none)
        co_return;
    QPointer self = this;
    ProviderContainer& container = _container;
    std::exception_ptr failure;

    if (!on) {
        const bool wasOn = _state.killSwitch;
        _beginWork(Work::killSwitch);
        _state.killSwitch = false;
        _rebuild();
        try {
            co_await PreferencesManager().saveKillSwitch(false);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            // Still on record, and so still applied at every connection: the switch goes back to
            // that; a store that cannot even be read leaves it as before.
            _state.killSwitch = wasOn;
            _endWork();
            if (_stillShown()) {
                _report(failure);
                _loadKillSwitch();
            }
            co_return;
        }
        // Lifted on the system whether or not a tunnel is up: a blocking rule may outlive it.
        co_await VPNManagerWindowsIkev2::disableKillSwitch();
        if (self)
            _endWork();
        co_return;
    }

    const bool onIkev2 = WindowsVpnConfig::transport == tokens::ikev2;
    _beginWork(Work::killSwitch, true);
    const QString question = killSwitchDialogText(onIkev2);
    const std::optional<bool> answer =
        co_await SettingsAlertDialog::ask(this, texts::enableKillSwitchTitle, question, texts::cancel, texts::enable);
    if (!self)
        co_return;
    if (answer != true || !_stillShown()) {
        _endWork();
        co_return;
    }
    _beginWork(Work::killSwitch);
    try {
        co_await PreferencesManager().saveKillSwitch(true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        _endWork();
        if (_stillShown()) {
            _report(failure);
            _loadKillSwitch();
        }
        co_return;
    }
    if (_stillShown()) {
        _state.killSwitch = true;
        _rebuild();
    }
    try {
        if (onIkev2) {
            // Without a connected IKEv2 tunnel the driver applies the stored setting when it next
            // connects.
            if (_ksAppliesNow(WindowsVpnConfig::transport, _vpn->state().vpnStatus))
                co_await VPNManagerWindowsIkev2::enableKillSwitch(_connectedIp());
        } else {
            const QString ikev2 = tokens::ikev2.toString();
            co_await applyWindowsTransport(container, ikev2);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!_endTransportWork(failure))
        co_return;
    if (!onIkev2) {
        _state.transportFamily = tokens::ikev2.toString();
        _rebuild();
    }
}

// ---- auto-connect ----

QCoro::Task<> SettingsScreen::_setAutoConnect(bool on)
{
    QPointer self = this;
    _state.autoConnect = on;
    _rebuild();
    std::exception_ptr failure;
    try {
        co_await PreferencesManager().setAutoConnect(on);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !_stillShown() || !failure)
        co_return;
    _report(failure);
    // The switch goes back to what is stored; a store that cannot even be read leaves it as before.
    _state.autoConnect = !on;
    _rebuild();
    _loadAutoConnect();
}

// ---- finder ----

QCoro::Task<> SettingsScreen::_findBestProtocol()
{
    if (_work != Work::none)
        co_return;
    QPointer self = this;
    ProviderContainer& container = _container;
    const VpnServerPtr server = _servers->state().selectedServer;
    if (!server) {
        showTransientMessage(this, texts::pickLocationFirst);
        co_return;
    }
    const bool active = isActive(_vpn->state().vpnStatus);
    _beginWork(Work::finder, true);
    const QString question = finderDialogText(server->name, active);
    const std::optional<bool> answer =
        co_await SettingsAlertDialog::ask(this, texts::pathfinder, question, texts::cancel, texts::start);
    if (!self)
        co_return;
    if (answer != true || !_stillShown()) {
        _endWork();
        co_return;
    }
    _beginWork(Work::finder);

    std::exception_ptr failure;
    try {
        const QString before = co_await currentDesktopToken();
        std::optional<QString> result;
        if (self && _stillShown())
            result = co_await FindProtocolDialog::show(this, *server, container, _timings.finder);
        if (self && _stillShown()) {
            if (!result) {
                // Nothing worked, or the run was abandoned: the transport from before comes back,
                // with a location list built for it.
                if ((co_await currentDesktopToken()) != before) {
                    co_await applyWindowsTransport(container, before);
                    if (self && _stillShown())
                        co_await _loadProtocol();
                }
            } else {
                co_await _loadProtocol();
                if (self && _stillShown())
                    co_await _loadKillSwitch();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _endWork();
    if (failure && _stillShown()) {
        _report(failure);
        _loadProtocol();
        _loadKillSwitch();
    }
}

// ---- documentation ----

QCoro::Task<> SettingsScreen::_openDocs()
{
    if (_openingDocs)
        co_return;
    QPointer self = this;
    _openingDocs = true;
    bool opened = false;
    try {
        const std::shared_ptr<BrowserLauncher> launcher = defaultBrowserLauncher();
        const QUrl docs(deployment().webOrigin + QStringLiteral("/docs/"));
        opened = co_await launcher->open(docs);
    } catch (const std::exception&) {
        opened = false;
    }
    if (!self)
        co_return;
    _openingDocs = false;
    if (!opened && _stillShown())
        showTransientMessage(this, texts::docsFailed);
}

// ---- account ----

QCoro::Task<> SettingsScreen::_logOut()
{
    QPointer self = this;
    // Held apart from the screen, which the dialog's closing may take down while this runs.
    ProviderContainer& container = _container;
    _logOutButton->setBusy(true);
    std::exception_ptr failure;
    try {
        // The tunnel goes down before the stores are cleared, so that nothing is left running
        // for a signed-out user; a reasserting tunnel is left to the system.
        const std::shared_ptr<VPNManagerNotifier> vpn = container.read(vpnManagerProvider);
        if (stopsBeforeAccountAction(vpn->state().vpnStatus))
            co_await vpn->stopVPN();
        const std::shared_ptr<LoginNotifier> login = container.read(loginProvider);
        co_await login->logout();
        container.invalidate(membershipStateProvider);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _logOutButton->setBusy(false);
        if (failure && _stillShown())
            _report(failure);
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> SettingsScreen::_showLogoutDialog()
{
    if (_accountAction)
        co_return;
    QPointer self = this;
    _accountAction = true;
    // Built apart from the co_await: a braced temporary inside one is not safe with every compiler.
    ModernDialogOptions options{
        .title = texts::logOut,
        .message = texts::logOutMessage,
        .confirmLabel = texts::logOut,
        .cancelLabel = texts::cancel,
        .onConfirm = [this] { return _logOut(); },
    };
    const bool loggedOut = co_await confirmWithDialog(this, std::move(options));
    if (!self)
        co_return;
    _accountAction = false;
    if (loggedOut && _stillShown())
        _navigator.clearAndPush(routes::login);
}

QCoro::Task<> SettingsScreen::_deleteAccount(std::shared_ptr<std::optional<DeleteAccountOutcome>> outcome)
{
    QPointer self = this;
    ProviderContainer& container = _container;
    std::exception_ptr failure;
    try {
        // The status as it is now, not as the dialog was opened.
        const std::shared_ptr<VPNManagerNotifier> vpn = container.read(vpnManagerProvider);
        if (stopsBeforeAccountAction(vpn->state().vpnStatus))
            co_await vpn->stopVPN();
        WebSession session;
        *outcome = co_await session.deleteAccount();
        container.invalidate(membershipStateProvider);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The dialog stays open; the user reads why.
    if (self && _stillShown())
        _report(failure);
    std::rethrow_exception(failure);
}

QCoro::Task<> SettingsScreen::_showDeleteAccountDialog()
{
    if (_accountAction)
        co_return;
    QPointer self = this;
    _accountAction = true;
    auto outcome = std::make_shared<std::optional<DeleteAccountOutcome>>();
    ModernDialogOptions options{
        .title = texts::deleteAccount,
        .message = texts::deleteMessage,
        .confirmLabel = texts::deleteAccount,
        .cancelLabel = texts::cancel,
        .onConfirm = [this, outcome] { return _deleteAccount(outcome); },
    };
    const bool confirmed = co_await confirmWithDialog(this, std::move(options));
    if (!self)
        co_return;
    _accountAction = false;
    if (!confirmed || !_stillShown())
        co_return;
    const DeletionReaction reaction = deletionReaction(*outcome);
    if (reaction.toLogin)
        _navigator.clearAndPush(routes::login);
    else
        showTransientMessage(this, reaction.message);
}

} // namespace quindle
