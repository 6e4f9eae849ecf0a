#include "ChildProcessGuard.h"

#include <QProcess>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace quindle {

#if defined(Q_OS_WIN)

namespace {
// One job for the whole process, never closed by us: the system closes the handle when the client
// ends, however it ends, and kill-on-close then ends every process in the job.
HANDLE clientJob()
{
    static const HANDLE job = [] {
        HANDLE handle = CreateJobObjectW(nullptr, nullptr);
        if (handle) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(handle, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
        }
        return handle;
    }();
    return job;
}
} // namespace

void tieChildToClient(QProcess& process)
{
    QObject::connect(&process, &QProcess::started, &process, [&process] {
        const HANDLE job = clientJob();
        if (!job)
            return;
        const DWORD pid = DWORD(process.processId());
        HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, pid);
        if (!child)
            return;
        AssignProcessToJobObject(job, child);
        CloseHandle(child);
    });
}

#elif defined(Q_OS_LINUX)

void tieChildToClient(QProcess& process)
{
    const pid_t client = getpid();
    // Runs in the child between fork and exec, so only async-signal-safe calls. The death signal is
    // tied to the thread that forks, which is the client's one event-loop thread.
    process.setChildProcessModifier([client] {
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            _exit(127);
        // The client may have died before the signal was armed; then nobody would ever send it.
        if (getppid() != client)
            _exit(127);
    });
}

#else

// Elsewhere the client has no such tie; its stop and quit paths end the child.
void tieChildToClient(QProcess&) {}

#endif

} // namespace quindle
