/*
 * Runs each VPN request as a job on one worker thread, in the order of posting. A public method
 * only moves its arguments and the reply into a job; most jobs first ask whether charon answers
 * and refuse the call if it does not. Reports from the dialer's own threads are posted to the same
 * worker before they reach the session. The runner that starts nft and the splitter for PEM
 * bundles serve the filter engine and the provisioning job.
 */
#include "LinuxVpnHost.h"

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

namespace quindle::linuxvpn {

using namespace nativevpn;

namespace {

// The same code UnavailableNativeVpnChannel fails with, so a silent charon looks to the caller
// like a missing component.
const std::string unavailableCode = "UNAVAILABLE";

// One thread that runs jobs in the order they were posted; the session is touched only there.
class Worker {
public:
    Worker()
        : _thread([this] { _run(); })
    {
    }
    ~Worker() { stop(); }

    // A job posted after stop is dropped, and its reply is then never called.
    void post(std::function<void()> job)
    {
        std::lock_guard guard(_lock);
        if (!_stopping)
            _jobs.push_back(std::move(job));
        _ready.notify_one();
    }

    // Lets the running job end, discards the waiting ones and joins. It may run twice, as it does
    // from ~Parts and then ~Worker: by then the thread is no longer joinable. The id check keeps a
    // job that stops its own worker from joining itself.
    void stop()
    {
        {
            std::lock_guard guard(_lock);
            _stopping = true;
            _jobs.clear();
        }
        _ready.notify_one();
        if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id())
            _thread.join();
    }

private:
    void _run()
    {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock guard(_lock);
                // The condition is tested before sleeping too, so a job posted before this wait
                // began is not missed.
                _ready.wait(guard, [this] { return _stopping || !_jobs.empty(); });
                if (_stopping)
                    return;
                job = std::move(_jobs.front());
                _jobs.pop_front();
            }
            // Runs with the lock released, so that a job can post further jobs and callers of post
            // do not wait for a slow one.
            job();
        }
    }

    std::mutex _lock;
    std::condition_variable _ready;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    // Declared last because it starts running in the constructor and uses the lock, the queue and
    // the flag at once.
    std::thread _thread;
};

// A file that cannot be opened reads as empty text, which then yields no certificates.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

// Text between the blocks is skipped. A block without its end marker stops the scan, and those
// found before it are kept.
std::vector<std::string> splitPemCertificates(const std::string& bundle)
{
    static const std::string begin = "-----BEGIN CERTIFICATE-----";
    static const std::string end = "-----END CERTIFICATE-----";
    std::vector<std::string> certificates;
    for (std::size_t from = bundle.find(begin); from != std::string::npos; from = bundle.find(begin, from)) {
        const std::size_t to = bundle.find(end, from);
        if (to == std::string::npos)
            break;
        // The end marker's 25 characters belong to the block: with from 10 and to 1000, 1015
        // characters are copied.
        certificates.push_back(bundle.substr(from, to + end.size() - from) + "\n");
        from = to + end.size();
    }
    return certificates;
}

// The program is looked up at each run, so nft installed later is found without a restart. The
// exit code stays -1 when nft is absent, does not start or does not finish, which NftFilterEngine
// tells apart from an error nft itself answered.
nftvpn::NftRunner nftProgramRunner(std::string program)
{
    return [program = std::move(program)](const std::vector<std::string>& arguments, const std::string& input) {
        QString path = QString::fromStdString(program);
        if (path.isEmpty()) {
            path = QStandardPaths::findExecutable(QStringLiteral("nft"));
            if (path.isEmpty())
                path = QStandardPaths::findExecutable(QStringLiteral("nft"),
                                                      {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        }
        nftvpn::NftRun run;
        if (path.isEmpty()) {
            run.error = "the nft program is not installed";
            return run;
        }
        QStringList list;
        for (const std::string& argument : arguments)
            list << QString::fromStdString(argument);
        QProcess process;
        process.start(path, list);
        if (!process.waitForStarted(10'000)) {
            run.error = process.errorString().toStdString();
            return run;
        }
        process.write(QByteArray::fromStdString(input));
        // Gives `nft -f -` its end of input; without it nft would wait for more until the time
        // limit below.
        process.closeWriteChannel();
        if (!process.waitForFinished(20'000)) {
            process.kill();
            process.waitForFinished(2'000);
            run.error = "nft did not finish";
            return run;
        }
        // After a crash exitCode means nothing, so it is reported as -1 as well.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.output = process.readAllStandardOutput().toStdString();
        run.error = process.readAllStandardError().toStdString();
        return run;
    };
}

// The order of the members matters. The settings come first because the filters and the dialer are
// built from them, and the session last because it refers to both. The worker stands before the
// dialer, so it still exists while the dialer's destructor joins threads that may post a last
// report; once stopped, it drops that report.
struct LinuxVpnHost::Parts {
    Parts(HostEvents& events, LinuxVpnSettings given)
        : settings(std::move(given))
        , filters(nftProgramRunner(settings.nftProgram))
        , dialer(settings.dialer,
                 strongswan::DialerReports{
                     .dialState =
                         [this](std::uint64_t number, std::uint32_t state, std::uint32_t error) {
                             // Called on the dial thread. Posting it keeps the session on the
                             // worker and lets the job under way finish first.
                             worker.post([this, number, state, error] { session.dialState(number, state, error); });
                         },
                     .connectionEnded =
                         [this](std::uint64_t number) {
                             worker.post([this, number] { session.connectionEnded(number); });
                         },
                     .log = [this](std::string line) { worker.post([this, line] { hostEvents.log(line); }); },
                 })
        , hostEvents(events)
        , session(dialer, filters, events, [this](std::uint32_t code) { return errorText(code); })
    {
    }

    // The worker goes first, and with it every job that could touch the rest.
    ~Parts() { worker.stop(); }

    // The code tells which component failed and so whose last error to show. Both sets of codes
    // share this switch, so their values must stay distinct.
    std::string errorText(std::uint32_t code) const
    {
        switch (code) {
        case strongswan::StrongswanDialer::unreachable:
            return std::string(problems::unavailable) + ": " + dialer.lastError();
        case strongswan::StrongswanDialer::refused:
        case strongswan::StrongswanDialer::negotiationFailed:
            return "strongSwan: " + dialer.lastError();
        case nftvpn::NftFilterEngine::programMissing:
        case nftvpn::NftFilterEngine::programFailed:
            return "nftables: " + filters.lastError();
        default:
            return {};
        }
    }

    // Runs `job` when charon answers; else the call is refused, as on a system without IKEv2.
    void withCharon(const Reply& reply, const std::function<void()>& job)
    {
        // Asked anew for each call, so charon may start or stop between calls.
        if (!dialer.reachable())
            return reply(Answer::refusal(unavailableCode, std::string(problems::unavailable)));
        // Runs before withCharon returns, which is why the callers' lambdas may capture by
        // reference.
        job();
    }

    LinuxVpnSettings settings;
    Worker worker;
    nftvpn::NftFilterEngine filters;
    strongswan::StrongswanDialer dialer;
    HostEvents& hostEvents;
    NativeVpnSession session;
};

LinuxVpnHost::LinuxVpnHost(HostEvents& events, LinuxVpnSettings settings)
    : _parts(std::make_unique<Parts>(events, std::move(settings)))
{
}

LinuxVpnHost::~LinuxVpnHost() = default;

void LinuxVpnHost::provisionProfile(ProfileRequest request, Reply reply)
{
    // The plain pointer holds for the life of the job: ~Parts stops the worker before any member
    // is destroyed.
    _parts->worker.post([parts = _parts.get(), request = std::move(request), reply = std::move(reply)] {
        parts->withCharon(reply, [&] {
            std::vector<std::string> authorities;
            for (const std::string& file : parts->settings.authorityFiles)
                for (std::string& pem : splitPemCertificates(readFile(file)))
                    authorities.push_back(std::move(pem));
            if (const std::uint32_t error = parts->dialer.provision(request.serverAddress, authorities))
                return reply(Answer::refusal(codeText(error), parts->errorText(error)));
            reply(Answer::done());
        });
    });
}

void LinuxVpnHost::unknownMethod(const std::string& method, Reply reply)
{
    // Charon is asked first here too, so without it even an unknown method gets the unavailable
    // answer.
    _parts->worker.post([parts = _parts.get(), method, reply = std::move(reply)] {
        parts->withCharon(reply, [&] { reply(Answer::refusal("NOT_IMPLEMENTED", "Unknown method: " + method)); });
    });
}

void LinuxVpnHost::startVpn(DialRequest request, Reply reply)
{
    _parts->worker.post([parts = _parts.get(), request = std::move(request), reply = std::move(reply)] {
        parts->withCharon(reply, [&] { parts->session.startVpn(request, reply); });
    });
}

void LinuxVpnHost::stopVpn(Reply reply)
{
    _parts->worker.post([parts = _parts.get(), reply = std::move(reply)] {
        parts->withCharon(reply, [&] { parts->session.stopVpn(reply); });
    });
}

void LinuxVpnHost::enableKillSwitch(KillSwitchRequest request, Reply reply)
{
    _parts->worker.post([parts = _parts.get(), request = std::move(request), reply = std::move(reply)] {
        parts->withCharon(reply, [&] { parts->session.enableKillSwitch(request, reply); });
    });
}

void LinuxVpnHost::disableKillSwitch(Reply reply)
{
    // Not behind withCharon: filters that block traffic must be removable while charon is down.
    _parts->worker.post([parts = _parts.get(), reply = std::move(reply)] { parts->session.disableKillSwitch(reply); });
}

void LinuxVpnHost::restoreConnection(RestoreRequest request, Reply reply)
{
    // Not behind withCharon either; the dialer's questions about a live connection answer no when
    // charon is gone.
    _parts->worker.post([parts = _parts.get(), request = std::move(request), reply = std::move(reply)] {
        parts->session.restoreConnection(request, reply);
    });
}

} // namespace quindle::linuxvpn
