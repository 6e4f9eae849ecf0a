#pragma once

#include "DeviceAuthApi.h"
#include "Membership.h"
#include "WebAuthTransport.h"
#include "WebSession.h"
#include "core/ProviderContainer.h"
#include "core/StateHolder.h"
#include "storage/SecureCredentialsStore.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace quindle {

enum class WebSignInPhase {
    idle,
    startingBrowser,
    waitingForBrowser,
    exchangingCode,
    fetchingMembership,
    success,
    noPlan,
    error
};

bool isBusy(WebSignInPhase phase);

struct WebSignInState {
    WebSignInPhase phase = WebSignInPhase::idle;
    std::optional<QString> errorMessage;
    std::optional<Membership> membership;

    // Keeps the message, and the membership unless a new one is given.
    WebSignInState copyWith(WebSignInPhase nextPhase, std::optional<Membership> nextMembership = std::nullopt) const;
    bool operator==(const WebSignInState&) const = default;
};

class WebSignInException : public Failure {
public:
    using Failure::Failure;
};

// The developer log of the browser sign-in. It records lengths, never the secrets themselves.
void webSignInLog(const QString& line);

// Runs one browser sign-in at a time and publishes its progress. Every outcome is a published
// state; nothing is thrown to the caller.
class WebSignInController : public QObject, public StateHolder<WebSignInState> {
    Q_OBJECT
public:
    explicit WebSignInController(std::shared_ptr<WebAuthTransport> transport = _defaultTransport(),
                                 DeviceAuthTimings timings = {});
    ~WebSignInController() override;

    // Ignored while a run is busy. `screenHint` is "register" for the account-creation route.
    // After a run whose granted session could not be stored, the next start stores that session
    // (the service will not take its code twice) instead of opening the browser again.
    QCoro::Task<> start(std::optional<QString> screenHint = std::nullopt);
    // Abandons the run and returns to idle; whatever the run still receives changes nothing.
    QCoro::Task<> cancel();
    // Abandons the run for good and releases the transport and the HTTP client; no state is
    // published afterwards.
    void dispose();

    static std::shared_ptr<WebAuthTransport> _defaultTransport();

private:
    struct Run;
    static QCoro::Task<> _signIn(std::shared_ptr<Run> run, std::optional<QString> screenHint);
    static QCoro::Task<> _storeSession(std::shared_ptr<Run> run, ExchangeResult exchange);
    static void _report(const Run& run, const std::exception_ptr& failure);

    std::shared_ptr<WebAuthTransport> _transport;
    std::shared_ptr<DeviceAuthApi> _api;
    std::shared_ptr<WebSession> _session;
    SecureCredentialsStore _secrets;
    // Each run has a flag of its own, so an abandoned run can never touch a later one.
    std::shared_ptr<bool> _cancelled;
    bool _disposed = false;
    // The exchanged session until it and its membership are stored.
    std::optional<ExchangeResult> _granted;
};

extern const Provider<WebSignInController> webSignInProvider;

} // namespace quindle
