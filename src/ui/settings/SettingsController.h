#pragma once

#include "SettingsPresentation.h"
#include "SettingsPrompts.h"
#include "SettingsTimings.h"
#include "catalogue/ServerListNotifier.h"
#include "core/ProviderContainer.h"
#include "vpn/VPNManagerNotifier.h"

#include <QCoroTask>
#include <QObject>

#include <exception>
#include <memory>
#include <optional>

namespace quindle {

class PreferencesManager;

// The settings page's operations over time: the loads, the transport with its finder, auto-connect,
// the kill switch, the documentation, log-out and account deletion. It keeps the transport and the
// kill switch consistent: another transport turns the kill switch off, and the kill switch turned on
// from another transport switches to IKEv2. Its few loaded values live in state(); everything else
// comes from the shared state. It holds no widget: it asks through its prompts and says changed()
// whenever the page is to be drawn again.
class SettingsController : public QObject {
    Q_OBJECT
public:
    // A change that the others wait for.
    enum class Work { none, protocol, killSwitch, finder };

    SettingsController(ProviderContainer& container, std::unique_ptr<SettingsPrompts> prompts, SettingsTimings timings,
                       QObject* parent = nullptr);
    ~SettingsController() override;

    // Starts the loads, together; none waits for another.
    void start();

    const settings::_SettingsScreenState& state() const { return _state; }
    const VpnManagerState& vpnState() const { return _vpn->state(); }
    VpnServerPtr selectedServer() const { return _servers->state().selectedServer; }
    // A transport, kill-switch or finder change is under way (the others wait for it).
    bool isWorking() const { return _work != Work::none; }
    // `work` is under way and past its question: its control shows it turning.
    bool turns(Work work) const { return _work == work && !_asking; }
    bool isLoggingOut() const { return _loggingOut; }
    // A stored value is still being read for the page.
    bool isLoading() const { return _loadsRunning > 0; }
    // An account dialog is open, or its answer not yet taken: another one is not asked meanwhile.
    bool isAskingAboutAccount() const { return _accountAction; }

    // The loads; each applies its value only while the page is still shown.
    QCoro::Task<> _loadEmail();
    QCoro::Task<> _loadAutoConnect();
    QCoro::Task<> _loadProtocol();
    QCoro::Task<> _loadKillSwitch();
    QCoro::Task<> _loadVersion();

    QCoro::Task<> _setProtocol(QString token);
    QCoro::Task<> _setKillSwitch(bool on);
    QCoro::Task<> _setAutoConnect(bool on);
    QCoro::Task<> _findBestProtocol();
    QCoro::Task<> _openDocs();
    QCoro::Task<> _showLogoutDialog();
    QCoro::Task<> _showDeleteAccountDialog();

    // The IP address of the server the tunnel is connected to, or empty.
    QString _connectedIp() const;

Q_SIGNALS:
    void changed();

private:
    bool _stillShown() const;
    void _attachVpn();
    void _beginWork(Work work, bool asking = false);
    void _endWork();
    void _report(const std::exception_ptr& failure);
    // Asks before `work` begins, every row waiting meanwhile; true when the answer is yes and the
    // page is still there, the work then under way. False too when the controller has gone, so a
    // caller touches nothing of its own after a no.
    QCoro::Task<bool> _askBefore(Work work, QString title, QString question, QString confirmLabel);
    // Ends a change of transport or kill switch; true when its outcome is to be shown. A failure is
    // reported and what is really stored is read again instead.
    bool _endTransportWork(const std::exception_ptr& failure);
    // Ends a kill-switch change whose save failed: reported, and what is stored read again.
    void _endKillSwitchSave(const std::exception_ptr& failure);
    // One stored value read for the page: `apply` takes it and the page is drawn again, unless the
    // page has gone meanwhile; a read that fails is reported instead.
    template <typename T, typename Apply>
    QCoro::Task<> _loadStored(QCoro::Task<T> (PreferencesManager::*read)(), Apply apply);
    // The finder's run on `server` and what the page shows after it; the transport from before
    // comes back when nothing was found. Stops early once the page has gone.
    QCoro::Task<> _runFinder(VpnServerPtr server);
    // Asks with the account dialog, which runs its confirm action inside it; true when that ran to
    // its end and the page is still there. One account action at a time.
    QCoro::Task<bool> _confirmAccountAction(ModernDialogOptions options);
    QCoro::Task<> _logOut();
    QCoro::Task<> _deleteAccount(std::shared_ptr<std::optional<DeleteAccountOutcome>> outcome);

    ProviderContainer& _container;
    std::unique_ptr<SettingsPrompts> _prompts;
    SettingsTimings _timings;

    std::shared_ptr<VPNManagerNotifier> _vpn;
    StateHolder<VpnManagerState>::ListenerId _vpnListener = 0;
    std::shared_ptr<ServerListNotifier> _servers;
    StateHolder<ServerListState>::ListenerId _serversListener = 0;

    settings::_SettingsScreenState _state;
    Work _work = Work::none;
    // The change's question is still on screen: the rows wait, but nothing turns yet.
    bool _asking = false;
    int _loadsRunning = 0;
    bool _openingDocs = false;
    bool _accountAction = false;
    bool _loggingOut = false;
};

} // namespace quindle
