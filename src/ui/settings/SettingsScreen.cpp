/*
 * Builds the settings page once and afterwards only updates its widgets in place. What the user
 * does on the rows and buttons reaches the controller through Qt signals, apart from a subscribe
 * request, which opens the paywall flow directly. The controller answers with its changed signal,
 * and _rebuild() copies its state into the widgets, so no handler here edits a widget itself. For
 * dialogs, short messages and the way to the login page the controller is given a SettingsPrompts
 * object, which ties them to this page and its navigator. The widgets have to exist before the
 * first _rebuild().
 */
#include "SettingsScreen.h"

#include "AccountCard.h"
#include "ConfirmedAction.h"
#include "SettingsAlertDialog.h"
#include "SettingsRows.h"
#include "account/PaywallFlow.h"
#include "account/TransientMessage.h"
#include "navigation/Navigator.h"
#include "navigation/Routes.h"
#include "pathfinder/FindProtocolDialog.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "widgets/BusyButton.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quindle {

using namespace settings;

namespace {
// Widest the column of cards gets. With content 800 wide, the two side margins of 24 leave 752;
// the column stops at 600 and the other 152 is split, 76 to each side. With content 500 wide the
// column simply takes the 452 that is left.
constexpr int contentMaxWidth = 600;
constexpr int sideMargin = 24;
// Passed on with the kill switch's availability in _rebuild(), for a transport that can't use it.
constexpr qreal unavailableOpacity = 0.5;

QLabel* sectionCaption(const QString& text, const char* name, QWidget* parent)
{
    auto* caption = new QLabel(text, parent);
    caption->setObjectName(QLatin1String(name));
    caption->setTextFormat(Qt::PlainText);
    applyTextStyle(caption, TextStyle::make(13, QFont::DemiBold, colors::secondaryText, 1.3));
    // Insets the text 4 px from the left edge of the card below it.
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

namespace {
// The page's own dialogs and messages, over the page while it is on show.
class PagePrompts : public SettingsPrompts {
public:
    // Runs inside the page's initializer list, before any of the page's widgets exist. The page's
    // QWidget base is complete by then, so the pointer can be tracked, but nothing more may be
    // done with the page here.
    PagePrompts(SettingsScreen* page, Navigator& navigator)
        : _page(page)
        , _navigator(navigator)
    {
    }

    QCoro::Task<std::optional<bool>> ask(QString title, QString question, QString cancelLabel,
                                         QString confirmLabel) override
    {
        // Hands back the dialog's own task instead of awaiting it. This function is no coroutine,
        // so its parameters end when it returns, and the strings are moved on to the dialog. An
        // empty optional reaches the caller as it is.
        return SettingsAlertDialog::ask(_page, std::move(title), std::move(question), std::move(cancelLabel),
                                        std::move(confirmLabel));
    }

    QCoro::Task<bool> confirm(ModernDialogOptions options) override
    {
        return confirmWithDialog(_page, std::move(options));
    }

    QCoro::Task<std::optional<QString>> findProtocol(VpnServer server, FinderTimings timings) override
    {
        // The dialog gets the same provider container as the controller, so both work on the same
        // providers.
        return FindProtocolDialog::show(_page, std::move(server), _navigator.container(), std::move(timings));
    }

    void tell(const QString& message) override { showTransientMessage(_page, message); }
    // The null check comes first, for a page that has been destroyed. A page that is still alive
    // but that the navigator no longer holds counts as not shown either.
    bool stillShown() const override { return _page && _navigator.holds(_page); }
    void showLogin() override { _navigator.clearAndPush(routes::login); }

private:
    // Becomes null by itself when the page is destroyed, which stillShown() relies on.
    QPointer<SettingsScreen> _page;
    // A plain reference: the navigator has to outlive these prompts, and with them the controller
    // that owns them.
    Navigator& _navigator;
};
} // namespace

SettingsScreen::SettingsScreen(Navigator& navigator, QWidget* parent)
    : SettingsScreen(navigator, SettingsTimings{}, parent)
{
}

// Creates the controller before any widget, with prompts that point back to this page. The widget
// pointers stay null until _build() has run.
SettingsScreen::SettingsScreen(Navigator& navigator, SettingsTimings timings, QWidget* parent)
    : QWidget(parent)
    , _controller(std::make_unique<SettingsController>(
          navigator.container(), std::make_unique<PagePrompts>(this, navigator), std::move(timings)))
{
    setObjectName(QStringLiteral("settingsScreen"));
    _build(navigator.container());
    // Fills the widgets from the controller's initial state, so the page is never shown blank
    // while it waits for a first change. Needs the pointers that _build() sets.
    _rebuild();
    connect(_controller.get(), &SettingsController::changed, this, &SettingsScreen::_rebuild);
    // Comes last: a change reported during start() already finds the connection made and the
    // widgets ready.
    _controller->start();
}

SettingsScreen::~SettingsScreen() = default;

// ---- layout ----

void SettingsScreen::_build(ProviderContainer& container)
{
    AppTheme::apply(this, AppTheme::lightTheme());

    // No margins here, so the scroll bar sits at the page's edge; the space around the column
    // belongs to the scrolled content.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("settingsScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // Keeps the content as wide as the viewport, which lets the column follow the window, and at
    // least as tall, which gives the stretch at its end something to fill. With the horizontal bar
    // off, content that can't shrink far enough would be cut off.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from control to control, and the area scrolls to each; it is no stop of its own.
    _scroll->setFocusPolicy(Qt::NoFocus);
    // A slim bar that leaves the page its colour.
    _scroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; }"
                       "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px 4px 0; }"
                       "QScrollBar::handle:vertical { background: #D0D5DD; border-radius: 4px; min-height: 40px; }"
                       "QScrollBar::handle:vertical:hover { background: #98A2B3; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    _scroll->setWidget(_buildContent(container));
    // The page below shows through: the scroll area fills its viewport and content by default.
    _scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which switches auto-fill on for the widget it takes and so undoes
    // the false set in _buildContent().
    _scroll->widget()->setAutoFillBackground(false);
    column->addWidget(_scroll);
}

void SettingsScreen::paintEvent(QPaintEvent*)
{
    // Paints the background that the transparent scroll area, viewport and content let through.
    QPainter painter(this);
    painter.fillRect(rect(), colors::pageBackground);
}

QWidget* SettingsScreen::_buildContent(ProviderContainer& container)
{
    // Created without a parent: the scroll area takes ownership when _build() passes the result to
    // setWidget().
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
    // The column has the only stretch factor and grows first; once it is at its maximum width, the
    // two equal spacers share the rest and keep it centred.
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

    _accountCard = new _AccountCard(container, page);
    // The one action on the page that bypasses the controller.
    connect(_accountCard, &_AccountCard::subscribeRequested, this, [this] { presentPaywallFlow(this); });
    column->addWidget(_accountCard);
    column->addSpacing(28);

    column->addWidget(sectionCaption(texts::vpnSection, "vpnCaption", page));
    column->addSpacing(8);
    auto* vpnCard = new _SettingsCard(page);
    vpnCard->setObjectName(QStringLiteral("vpnCard"));
    _protocolRow = new _ProtocolSelectorRow(vpnCard);
    connect(_protocolRow->dropdown(), &_ProtocolDropdown::chosen, this,
            [this](const QString& token) { _controller->_setProtocol(token); });
    _findRow = new _FindProtocolRow(vpnCard);
    connect(_findRow, &QAbstractButton::clicked, this, [this] { _controller->_findBestProtocol(); });
    _autoConnectRow = new _SettingsToggleRow(Icon::powerSettings, texts::autoConnect, vpnCard);
    _autoConnectRow->setObjectName(QStringLiteral("autoConnectRow"));
    // Carries the value the user asks for. What the row shows is set in _rebuild() from the
    // controller's state, as for the kill switch below.
    connect(_autoConnectRow, &_SettingsToggleRow::toggleRequested, this,
            [this](bool on) { _controller->_setAutoConnect(on); });
    _killSwitchRow = new _SettingsToggleRow(Icon::gppMaybe, texts::killSwitch, vpnCard);
    _killSwitchRow->setObjectName(QStringLiteral("killSwitchRow"));
    connect(_killSwitchRow, &_SettingsToggleRow::toggleRequested, this,
            [this](bool on) { _controller->_setKillSwitch(on); });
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
    connect(_docsRow, &QAbstractButton::clicked, this, [this] { _controller->_openDocs(); });
    helpCard->addRow(_docsRow);
    column->addWidget(helpCard);
    column->addSpacing(28);

    _logOutButton = new BusyButton(texts::logOut, colors::alertRed, page);
    _logOutButton->setObjectName(QStringLiteral("logOutButton"));
    _logOutButton->setAccessibleName(texts::logOut);
    AppTheme::setButtonRole(_logOutButton, ButtonRole::text, AppTheme::lightTheme());
    // The pressed tint is the text's own red, since #FF4757 is rgb(255, 71, 87), at 8% opacity.
    // Change the two together.
    _logOutButton->setStyleSheet(QStringLiteral("QPushButton { color: #FF4757; }"
                                                "QPushButton:pressed { background: rgba(255, 71, 87, 0.08); }"));
    _logOutButton->setMinimumWidth(120);
    connect(_logOutButton, &QPushButton::clicked, this, [this] { _controller->_showLogoutDialog(); });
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
    connect(_deleteButton, &QPushButton::clicked, this, [this] { _controller->_showDeleteAccountDialog(); });
    column->addWidget(_deleteButton, 0, Qt::AlignHCenter);
    // Takes the spare height when the window is taller than the content, so the rows stay together
    // at the top.
    column->addStretch(1);

    // Top to bottom, as the page reads.
    QWidget* order[] = {_accountCard->subscribeButton(),
                        _protocolRow->dropdown(),
                        _findRow,
                        _autoConnectRow->toggle(),
                        _killSwitchRow->toggle(),
                        _docsRow,
                        _logOutButton,
                        _deleteButton};
    // Each call places one control after the one before it, so the pairs must be linked from the
    // front: eight entries make seven links. A new control on the page needs its place in the
    // array.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    return content;
}

// ---- rebuild ----

void SettingsScreen::_rebuild()
{
    using Work = SettingsController::Work;
    // Writes the state as a whole on each change instead of working out what changed, so a new
    // field of the state only needs a line here to stay up to date.
    const SettingsController& controller = *_controller;
    const _SettingsScreenState& state = controller.state();
    const VpnManagerState& vpn = controller.vpnState();
    const bool busy = isBusy(vpn.vpnStatus);
    // Read once, so the dropdown, its subtitle and the kill switch row all describe the same
    // transport.
    const QString token = state.selectedToken();
    // True while the controller works on something, and given to three rows alike, whereas turns()
    // tells which of them the work belongs to. If only turns(Work::finder) is true, all three are
    // held but just the finder row is set working.
    const bool held = controller.isWorking();

    _accountCard->setEmail(state.email);

    _ProtocolDropdown* dropdown = _protocolRow->dropdown();
    dropdown->setSelected(token);
    dropdown->setLocked(busy);
    dropdown->setWorking(controller.turns(Work::protocol));
    dropdown->setHeld(held);
    _protocolRow->setSubtitle(protocolSubtitle(token, busy));

    _findRow->setLocked(busy);
    _findRow->setWorking(controller.turns(Work::finder));
    _findRow->setHeld(held);

    _autoConnectRow->setOn(state.autoConnect);
    // The auto-connect row gets no locked, working or held state, unlike its neighbours. The
    // server pointer is only borrowed for this call.
    _autoConnectRow->setSubtitle(_autoConnectSubtitle(state.autoConnect, controller.selectedServer().get()));

    _killSwitchRow->setOn(state.killSwitch);
    _killSwitchRow->setSubtitle(killSwitchSubtitle(token));
    // Availability depends on the transport alone and leaves the on/off value set above untouched,
    // so a switch that is on stays on in the state while it is unavailable.
    _killSwitchRow->setAvailable(killSwitchAvailable(token), unavailableOpacity);
    _killSwitchRow->setWorking(controller.turns(Work::killSwitch));
    _killSwitchRow->setHeld(held);

    const QString version = state.versionLine.value_or(QString());
    // Without a version the text is empty, which equals that of a fresh label, so nothing is
    // written until a version arrives.
    if (_version->text() != version)
        _version->setText(version);

    // Calls setBusy() only when log-out starts or ends; other changes during a log-out rebuild the
    // page without calling it again.
    if (_logOutButton->isBusy() != controller.isLoggingOut())
        _logOutButton->setBusy(controller.isLoggingOut());
}

} // namespace quindle
