#include "SettingsController.h"

#include "SettingsVersion.h"
#include "account/BrowserLauncher.h"
#include "account/LoginNotifier.h"
#include "account/WebSession.h"
#include "app/DeploymentSettings.h"
#include "app/ProcessValues.h"
#include "catalogue/TransportTokens.h"
#include "core/Async.h"
#include "core/UserFacingError.h"
#include "storage/PreferencesManager.h"
#include "vpn/TransportSwitch.h"
#include "vpn/VPNManagerWindowsIkev2.h"

#include <QPointer>

namespace quindle {

using namespace settings;

namespace {
// The tunnel goes down before an account action clears anything, so that nothing is left running
// for a signed-out user; the status is read as it is now, not as the dialog was opened. A
// reasserting tunnel is left to the system.
QCoro::Task<> stopTunnelFirst(ProviderContainer& container)
{
    const std::shared_ptr<VPNManagerNotifier> vpn = container.read(vpnManagerProvider);
    if (stopsBeforeAccountAction(vpn->state().vpnStatus))
        co_await vpn->stopVPN();
}

// The kill switch put on record; what went wrong is kept for the caller to report.
QCoro::Task<TaskOutcome<>> storeKillSwitch(bool on)
{
    PreferencesManager preferences;
    QCoro::Task<> save = preferences.saveKillSwitch(on);
    co_return co_await outcomeOf(std::move(save));
}

// Another transport put in place. The kill switch exists only on IKEv2: any other transport turns
// it off, stored and live.
QCoro::Task<> switchTransport(ProviderContainer& container, QString token)
{
    co_await applyWindowsTransport(container, token);
    if (token != tokens::ikev2) {
        PreferencesManager preferences;
        co_await preferences.saveKillSwitch(false);
        co_await VPNManagerWindowsIkev2::disableKillSwitch();
    }
}

// The stored kill switch made to hold: applied now to a connected IKEv2 tunnel (`connectedIp`
// given), or brought by a switch to IKEv2 from another transport. Without a connected IKEv2 tunnel
// the driver applies the stored setting when it next connects.
QCoro::Task<> putKillSwitchInPlace(ProviderContainer& container, bool onIkev2, std::optional<QString> connectedIp)
{
    if (!onIkev2) {
        const QString ikev2 = tokens::ikev2.toString();
        co_await applyWindowsTransport(container, ikev2);
    } else if (connectedIp) {
        co_await VPNManagerWindowsIkev2::enableKillSwitch(*connectedIp);
    }
}

// True when the browser took the documentation page.
QCoro::Task<bool> openDocsInBrowser()
{
    const std::shared_ptr<BrowserLauncher> launcher = defaultBrowserLauncher();
    const QUrl docs(deployment().webOrigin + QStringLiteral("/docs/"));
    co_return co_await launcher->open(docs);
}

QCoro::Task<> signOut(ProviderContainer& container)
{
    co_await stopTunnelFirst(container);
    const std::shared_ptr<LoginNotifier> login = container.read(loginProvider);
    co_await login->logout();
    container.invalidate(membershipStateProvider);
}

// The service's answer goes into `outcome`, which the page reacts to once the dialog has closed.
QCoro::Task<> deleteAccount(ProviderContainer& container, std::shared_ptr<std::optional<DeleteAccountOutcome>> outcome)
{
    co_await stopTunnelFirst(container);
    WebSession session;
    *outcome = co_await session.deleteAccount();
    container.invalidate(membershipStateProvider);
}
} // namespace

SettingsController::SettingsController(ProviderContainer& container, std::unique_ptr<SettingsPrompts> prompts,
                                       SettingsTimings timings, QObject* parent)
    : QObject(parent)
    , _container(container)
    , _prompts(std::move(prompts))
    , _timings(std::move(timings))
{
    _attachVpn();
    _servers = _container.read(serverListProvider);
    // The auto-connect line names the selected location.
    _serversListener = _servers->addListener([this](const ServerListState&, const ServerListState&) {
        if (_state.autoConnect)
            Q_EMIT changed();
    });
    // Every transport switch, here or elsewhere (the dashboard, the finder), brings a new manager.
    _container.onInstanceReplaced(vpnManagerProvider, this, [this] {
        _attachVpn();
        Q_EMIT changed();
        _loadProtocol();
        _loadKillSwitch();
    });
}

SettingsController::~SettingsController()
{
    if (_vpn)
        _vpn->removeListener(_vpnListener);
    if (_servers)
        _servers->removeListener(_serversListener);
}

void SettingsController::start()
{
    _loadEmail();
    _loadAutoConnect();
    _loadProtocol();
    _loadKillSwitch();
    _loadVersion();
}

bool SettingsController::_stillShown() const
{
    return _prompts->stillShown();
}

void SettingsController::_attachVpn()
{
    if (_vpn)
        _vpn->removeListener(_vpnListener);
    _vpn = _container.read(vpnManagerProvider);
    _vpnListener = _vpn->addListener([this](const VpnManagerState&, const VpnManagerState&) { Q_EMIT changed(); });
}

void SettingsController::_beginWork(Work work, bool asking)
{
    _work = work;
    _asking = asking;
    Q_EMIT changed();
}

void SettingsController::_endWork()
{
    _work = Work::none;
    _asking = false;
    Q_EMIT changed();
}

void SettingsController::_report(const std::exception_ptr& failure)
{
    _prompts->tell(userFacingError(failure));
}

QString SettingsController::_connectedIp() const
{
    const std::optional<VpnServer>& server = _vpn->state().connectedServer;
    return server ? server->ip : QString();
}

QCoro::Task<bool> SettingsController::_askBefore(Work work, QString title, QString question, QString confirmLabel)
{
    QPointer self = this;
    _beginWork(work, true);
    const std::optional<bool> answer =
        co_await _prompts->ask(std::move(title), std::move(question), texts::cancel, std::move(confirmLabel));
    if (!self)
        co_return false;
    if (answer != true || !_stillShown()) {
        _endWork();
        co_return false;
    }
    _beginWork(work);
    co_return true;
}

// ---- loads ----

template <typename T, typename Apply>
QCoro::Task<> SettingsController::_loadStored(QCoro::Task<T> (PreferencesManager::*read)(), Apply apply)
{
    QPointer self = this;
    ++_loadsRunning;
    PreferencesManager preferences;
    QCoro::Task<T> reading = (preferences.*read)();
    TaskOutcome<T> stored = co_await outcomeOf(std::move(reading));
    if (!self)
        co_return;
    --_loadsRunning;
    if (!_stillShown())
        co_return;
    if (stored.failure) {
        _report(stored.failure);
        co_return;
    }
    apply(std::move(*stored.value));
    Q_EMIT changed();
}

QCoro::Task<> SettingsController::_loadEmail()
{
    return _loadStored(&PreferencesManager::getUserEmail,
                       [this](std::optional<QString> email) { _state.email = std::move(email); });
}

QCoro::Task<> SettingsController::_loadAutoConnect()
{
    return _loadStored(&PreferencesManager::getAutoConnect,
                       [this](bool autoConnect) { _state.autoConnect = autoConnect; });
}

QCoro::Task<> SettingsController::_loadProtocol()
{
    return _loadStored(&PreferencesManager::getOpenVPNProtocol, [this](std::optional<QString> stored) {
        // The transport as it is now, after the read: a switch may have happened meanwhile.
        _state.transportFamily = WindowsVpnConfig::transport;
        _state.openVpnProtocol = openVpnProtocolFrom(stored);
    });
}

QCoro::Task<> SettingsController::_loadKillSwitch()
{
    return _loadStored(&PreferencesManager::getKillSwitch, [this](bool stored) {
        _state.killSwitch = killSwitchShownOn(stored, WindowsVpnConfig::transport);
    });
}

QCoro::Task<> SettingsController::_loadVersion()
{
    _state.versionLine = versionLine(builtVersion(), builtNumber());
    Q_EMIT changed();
    co_return;
}

// ---- transport ----

bool SettingsController::_endTransportWork(const std::exception_ptr& failure)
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

QCoro::Task<> SettingsController::_setProtocol(QString token)
{
    if (token == _state.selectedToken() || _work != Work::none)
        co_return;
    QPointer self = this;
    ProviderContainer& container = _container;
    _beginWork(Work::protocol);
    QCoro::Task<> switching = switchTransport(container, token);
    const TaskOutcome<> switched = co_await outcomeOf(std::move(switching));
    if (!self)
        co_return;
    if (!_endTransportWork(switched.failure))
        co_return;
    if (token != tokens::ikev2)
        _state.killSwitch = false;
    const FamilyAfterSwitch after = familyAfterSwitch(token);
    _state.transportFamily = after.family;
    if (after.openVpnProtocol)
        _state.openVpnProtocol = *after.openVpnProtocol;
    Q_EMIT changed();
}

// ---- kill switch ----

void SettingsController::_endKillSwitchSave(const std::exception_ptr& failure)
{
    _endWork();
    if (_stillShown()) {
        _report(failure);
        _loadKillSwitch();
    }
}

QCoro::Task<> SettingsController::_setKillSwitch(bool on)
{
    if (_work != Work::none)
        co_return;
    QPointer self = this;
    ProviderContainer& container = _container;

    if (!on) {
        const bool wasOn = _state.killSwitch;
        _beginWork(Work::killSwitch);
        _state.killSwitch = false;
        Q_EMIT changed();
        const TaskOutcome<> stored = co_await storeKillSwitch(false);
        if (!self)
            co_return;
        if (stored.failure) {
            // Still on record, and so still applied at every connection: the switch goes back to
            // that; a store that cannot even be read leaves it as before.
            _state.killSwitch = wasOn;
            _endKillSwitchSave(stored.failure);
            co_return;
        }
        // Lifted on the system whether or not a tunnel is up: a blocking rule may outlive it.
        co_await VPNManagerWindowsIkev2::disableKillSwitch();
        if (self)
            _endWork();
        co_return;
    }

    const bool onIkev2 = WindowsVpnConfig::transport == tokens::ikev2;
    // Built apart from the co_await, as every argument of one: a temporary inside it is not safe with
    // every compiler.
    QString question = killSwitchDialogText(onIkev2);
    const bool agreed =
        co_await _askBefore(Work::killSwitch, texts::enableKillSwitchTitle, std::move(question), texts::enable);
    if (!agreed)
        co_return;
    const TaskOutcome<> stored = co_await storeKillSwitch(true);
    if (!self)
        co_return;
    if (stored.failure) {
        _endKillSwitchSave(stored.failure);
        co_return;
    }
    if (_stillShown()) {
        _state.killSwitch = true;
        Q_EMIT changed();
    }
    std::optional<QString> connectedIp;
    if (onIkev2 && _ksAppliesNow(WindowsVpnConfig::transport, _vpn->state().vpnStatus))
        connectedIp = _connectedIp();
    QCoro::Task<> putting = putKillSwitchInPlace(container, onIkev2, std::move(connectedIp));
    const TaskOutcome<> inPlace = co_await outcomeOf(std::move(putting));
    if (!self)
        co_return;
    if (!_endTransportWork(inPlace.failure))
        co_return;
    if (!onIkev2) {
        _state.transportFamily = tokens::ikev2.toString();
        Q_EMIT changed();
    }
}

// ---- auto-connect ----

QCoro::Task<> SettingsController::_setAutoConnect(bool on)
{
    QPointer self = this;
    _state.autoConnect = on;
    Q_EMIT changed();
    PreferencesManager preferences;
    QCoro::Task<> save = preferences.setAutoConnect(on);
    const TaskOutcome<> saved = co_await outcomeOf(std::move(save));
    if (!self || !_stillShown() || !saved.failure)
        co_return;
    _report(saved.failure);
    // The switch goes back to what is stored; a store that cannot even be read leaves it as before.
    _state.autoConnect = !on;
    Q_EMIT changed();
    _loadAutoConnect();
}

// ---- finder ----

QCoro::Task<> SettingsController::_findBestProtocol()
{
    if (_work != Work::none)
        co_return;
    QPointer self = this;
    const VpnServerPtr server = _servers->state().selectedServer;
    if (!server) {
        _prompts->tell(texts::pickLocationFirst);
        co_return;
    }
    const bool active = isActive(_vpn->state().vpnStatus);
    QString question = finderDialogText(server->name, active);
    const bool agreed = co_await _askBefore(Work::finder, texts::pathfinder, std::move(question), texts::start);
    if (!agreed)
        co_return;
    QCoro::Task<> running = _runFinder(server);
    const TaskOutcome<> ran = co_await outcomeOf(std::move(running));
    if (self)
        _endTransportWork(ran.failure);
}

QCoro::Task<> SettingsController::_runFinder(VpnServerPtr server)
{
    QPointer self = this;
    ProviderContainer& container = _container;
    const QString before = co_await currentDesktopToken();
    std::optional<QString> result;
    if (self && _stillShown())
        result = co_await _prompts->findProtocol(*server, _timings.finder);
    if (!self || !_stillShown())
        co_return;
    if (result) {
        co_await _loadProtocol();
        if (self && _stillShown())
            co_await _loadKillSwitch();
        co_return;
    }
    // Nothing worked, or the run was abandoned: the transport from before comes back, with a
    // location list built for it.
    const QString now = co_await currentDesktopToken();
    if (now == before)
        co_return;
    co_await applyWindowsTransport(container, before);
    if (self && _stillShown())
        co_await _loadProtocol();
}

// ---- documentation ----

QCoro::Task<> SettingsController::_openDocs()
{
    if (_openingDocs)
        co_return;
    QPointer self = this;
    _openingDocs = true;
    // A launcher that fails is told like one that finds no browser.
    QCoro::Task<bool> launching = openDocsInBrowser();
    const TaskOutcome<bool> opening = co_await outcomeOf(std::move(launching));
    if (!self)
        co_return;
    _openingDocs = false;
    const bool opened = !opening.failure && *opening.value;
    if (!opened && _stillShown())
        _prompts->tell(texts::docsFailed);
}

// ---- account ----

QCoro::Task<> SettingsController::_logOut()
{
    QPointer self = this;
    // Held apart from the controller, which the dialog's closing may take down with the page while
    // this runs.
    ProviderContainer& container = _container;
    _loggingOut = true;
    Q_EMIT changed();
    QCoro::Task<> signingOut = signOut(container);
    const TaskOutcome<> signedOut = co_await outcomeOf(std::move(signingOut));
    if (self) {
        _loggingOut = false;
        Q_EMIT changed();
        if (signedOut.failure && _stillShown())
            _report(signedOut.failure);
    }
    // The dialog learns of the failure and stays open.
    signedOut.take();
}

QCoro::Task<bool> SettingsController::_confirmAccountAction(ModernDialogOptions options)
{
    if (_accountAction)
        co_return false;
    QPointer self = this;
    _accountAction = true;
    const bool confirmed = co_await _prompts->confirm(std::move(options));
    if (!self)
        co_return false;
    _accountAction = false;
    co_return confirmed&& _stillShown();
}

QCoro::Task<> SettingsController::_showLogoutDialog()
{
    // Built apart from the co_await: a braced temporary inside one is not safe with every compiler.
    ModernDialogOptions options{
        .title = texts::logOut,
        .message = texts::logOutMessage,
        .confirmLabel = texts::logOut,
        .cancelLabel = texts::cancel,
        .onConfirm = [this] { return _logOut(); },
    };
    const bool loggedOut = co_await _confirmAccountAction(std::move(options));
    if (loggedOut)
        _prompts->showLogin();
}

QCoro::Task<> SettingsController::_deleteAccount(std::shared_ptr<std::optional<DeleteAccountOutcome>> outcome)
{
    QPointer self = this;
    ProviderContainer& container = _container;
    QCoro::Task<> deleting = deleteAccount(container, std::move(outcome));
    const TaskOutcome<> deleted = co_await outcomeOf(std::move(deleting));
    if (!deleted.failure)
        co_return;
    // The dialog stays open; the user reads why.
    if (self && _stillShown())
        _report(deleted.failure);
    deleted.take();
}

QCoro::Task<> SettingsController::_showDeleteAccountDialog()
{
    auto outcome = std::make_shared<std::optional<DeleteAccountOutcome>>();
    ModernDialogOptions options{
        .title = texts::deleteAccount,
        .message = texts::deleteMessage,
        .confirmLabel = texts::deleteAccount,
        .cancelLabel = texts::cancel,
        .onConfirm = [this, outcome] { return _deleteAccount(outcome); },
    };
    const bool deleted = co_await _confirmAccountAction(std::move(options));
    if (!deleted)
        co_return;
    const DeletionReaction reaction = deletionReaction(*outcome);
    if (reaction.toLogin)
        _prompts->showLogin();
    else
        _prompts->tell(reaction.message);
}

} // namespace quindle
