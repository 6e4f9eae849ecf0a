/*
 * Runs each read, write and delete as a single QtKeychain job and turns its outcome into a value,
 * nothing, or a SecureStoreFailure. The operations share runJob, which waits at the process-wide
 * gate, starts the job, suspends until it has finished, copies the outcome and reopens the gate. A
 * missing entry is not a failure: a read gives nothing and a removal succeeds.
 */
#include "KeychainSecretBackend.h"

#include "core/SignalWait.h"

#include <QTimer>
#include <qt6keychain/keychain.h>

namespace quindle {

namespace {

// Serialises keychain jobs across the process. The next job starts from a fresh event, never from
// inside the previous job's finished signal.
class JobGate : public QObject {
    Q_OBJECT
public:
    static JobGate& instance()
    {
        static JobGate gate;
        return gate;
    }

    QCoro::Task<> enter()
    {
        // One opened signal can wake several waiters: the first to run takes the gate, so the
        // others must test again and go back to waiting.
        while (_busy)
            co_await signalOf(this, &JobGate::opened);
        _busy = true;
    }

    void leave()
    {
        // The gate stays busy until the event loop turns, so this needs a running loop on the
        // gate's thread.
        QTimer::singleShot(0, this, [this] {
            _busy = false;
            Q_EMIT opened();
        });
    }

Q_SIGNALS:
    void opened();

private:
    bool _busy = false;
};

struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString secret;
};

template <typename JobType, typename Prepare>
QCoro::Task<JobOutcome> runJob(const QString& service, const QString& key, Prepare prepare)
{
    JobGate& gate = JobGate::instance();
    co_await gate.enter();
    auto* job = new JobType(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    prepare(*job);
    job->start();
    co_await signalOf(static_cast<QKeychain::Job*>(job), &QKeychain::Job::finished);
    // Copied at once, since a job with auto-delete disposes of itself after finishing.
    JobOutcome outcome{job->error(), job->errorString(), {}};
    // Only a read job has a text result; for the others the secret stays empty.
    if constexpr (std::is_same_v<JobType, QKeychain::ReadPasswordJob>)
        outcome.secret = job->textData();
    gate.leave();
    co_return outcome;
}

[[noreturn]] void fail(const JobOutcome& outcome)
{
    throw SecureStoreFailure(outcome.errorText);
}

} // namespace

KeychainSecretBackend::KeychainSecretBackend(QString service)
    : _service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecretBackend::read(QString key)
{
    const JobOutcome outcome = co_await runJob<QKeychain::ReadPasswordJob>(_service, key, [](auto&) {});
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (outcome.error != QKeychain::NoError)
        fail(outcome);
    co_return outcome.secret;
}

QCoro::Task<> KeychainSecretBackend::write(QString key, QString value)
{
    const JobOutcome outcome = co_await runJob<QKeychain::WritePasswordJob>(
        _service, key, [&value](QKeychain::WritePasswordJob& job) { job.setTextData(value); });
    if (outcome.error != QKeychain::NoError)
        fail(outcome);
}

QCoro::Task<> KeychainSecretBackend::remove(QString key)
{
    const JobOutcome outcome = co_await runJob<QKeychain::DeletePasswordJob>(_service, key, [](auto&) {});
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        fail(outcome);
}

} // namespace quindle

#include "KeychainSecretBackend.moc"
