// Connects and disconnects many times through the VPN manager, over the OpenVPN driver and the real
// openvpn, against a real openvpn server on 127.0.0.1 (see LocalOpenvpnServer), and checks that nothing
// builds up: every cycle ends connected and then disconnected, resident memory stops growing once the
// client has warmed up, and open descriptors, child processes and the temporary folder come back to
// where they started. Run by scripts/soak; needs root and /dev/net/tun, and the management port, so it
// must not run beside the OpenVPN tests.
//   vpn_soak [cycles] [warm-up cycles]

#include "LocalOpenvpnServer.h"
#include "TestSupport.h"
#include "catalogue/VpnServer.h"
#include "platform/AppFolder.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "vpn/VPNManagerNotifier.h"
#include "vpn/VPNManagerWindowsOpenvpn.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <malloc.h>
#include <unistd.h>

using namespace quindle;
using namespace std::chrono_literals;

namespace {

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// What the heap holds in live allocations: unlike resident memory, untouched by how the allocator
// keeps freed pages.
qint64 heapInUseKiB()
{
    return qint64(mallinfo2().uordblks / 1024);
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Children of every thread of this process.
int childProcesses()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray pids = file.readAll().simplified();
        count += pids.isEmpty() ? 0 : int(pids.split(' ').size());
    }
    return count;
}

// Runs the event loop until the manager reports `wanted`; false when `limit` passes first or the
// tunnel ends up in another final state.
bool waitFor(VPNManagerNotifier& manager, VpnStatus wanted, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (manager.state().vpnStatus != wanted) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 200;
    const int warmUp = argc > 2 ? std::atoi(argv[2]) : 20;

    if (const QString reason = test::LocalOpenvpnServer::unavailableReason(); !reason.isEmpty()) {
        std::fprintf(stderr, "soak: %s\n", qPrintable(reason));
        return 2;
    }
    test::LocalOpenvpnServer server;
    if (!server.start()) {
        std::fprintf(stderr, "soak: %s\n", qPrintable(server.error()));
        return 2;
    }

    // The client's own folders: a private temporary folder, an empty application folder (openvpn comes
    // from PATH) and the native profile.
    QTemporaryDir temp;
    QTemporaryDir appFolder;
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    setPlatformProfile(PlatformProfile::Posix);
    ApplicationFolderOverride folderOverride(appFolder.path());
    auto secrets = std::make_shared<MemorySecretBackend>();
    secrets->values.insert(QStringLiteral("vpn_password_secure"), test::LocalOpenvpnServer::password);
    setDefaultSecretBackend(secrets);
    PreferenceStore::instance().unload();
    test::await(PreferencesManager().saveVpnUsername(test::LocalOpenvpnServer::user));

    const VpnServer vpnServer{.domain = QStringLiteral("loopback.test"),
                              .ip = QStringLiteral("127.0.0.1"),
                              .name = QStringLiteral("Loopback"),
                              .countryCode = QStringLiteral("DE"),
                              .city = QStringLiteral("Frankfurt"),
                              .country = QStringLiteral("Germany"),
                              .openvpnClientConfig = server.clientConfig().toUtf8()};
    auto manager = std::make_unique<VPNManagerNotifier>(std::make_unique<VPNManagerWindowsOpenvpn>());

    const int startDescriptors = openDescriptors();
    const int startChildren = childProcesses();
    qint64 warmResident = 0;
    qint64 warmHeap = 0;
    qint64 warmServerLog = 0;
    QElapsedTimer clock;
    clock.start();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        test::await(manager->startVPN(vpnServer), 60s);
        if (!waitFor(*manager, VpnStatus::connected, 60s)) {
            std::fprintf(stderr, "soak: cycle %d did not connect (%s)\n%s\n", cycle,
                         qPrintable(statusName(manager->state().vpnStatus)),
                         qPrintable(manager->state().vpnLog.right(2000)));
            return 1;
        }
        test::await(manager->stopVPN(), 60s);
        if (!waitFor(*manager, VpnStatus::disconnected, 60s)) {
            std::fprintf(stderr, "soak: cycle %d did not disconnect (%s)\n", cycle,
                         qPrintable(statusName(manager->state().vpnStatus)));
            return 1;
        }
        // The server's own log is kept in this process by the fixture; it is counted apart.
        const qint64 serverLog = server.output().size() / 1024;
        if (cycle == warmUp) {
            warmResident = residentKiB();
            warmHeap = heapInUseKiB();
            warmServerLog = serverLog;
        }
        if (cycle % 20 == 0 || cycle == 1)
            std::printf("cycle %3d: %lld KiB resident, %lld KiB heap in use (%lld KiB of it the server's log), "
                        "%d descriptors, %d children, %lld ms\n",
                        cycle, residentKiB(), heapInUseKiB(), serverLog, openDescriptors(), childProcesses(),
                        clock.elapsed());
        std::fflush(stdout);
    }
    // The last child's exit and the folder's removal are events of their own.
    QCoreApplication::processEvents();
    const qint64 endResident = residentKiB();
    const int endDescriptors = openDescriptors();
    const int endChildren = childProcesses();
    const QStringList left = QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    const qint64 growth = endResident - warmResident;
    std::printf("\n%d cycles in %.1f s (%.2f s each)\n", cycles, clock.elapsed() / 1000.0,
                clock.elapsed() / 1000.0 / cycles);
    std::printf("resident memory: %lld KiB after cycle %d, %lld KiB after cycle %d: %+lld KiB\n", warmResident, warmUp,
                endResident, cycles, growth);
    const qint64 serverLogGrowth = server.output().size() / 1024 - warmServerLog;
    std::printf("heap in use: %lld KiB after cycle %d, %lld KiB after cycle %d: %+lld KiB, of which %lld KiB the "
                "server's log; the client's own: %+lld KiB\n",
                warmHeap, warmUp, heapInUseKiB(), cycles, heapInUseKiB() - warmHeap, serverLogGrowth,
                heapInUseKiB() - warmHeap - serverLogGrowth);
    std::printf("open descriptors: %d at the start, %d at the end\n", startDescriptors, endDescriptors);
    std::printf("child processes: %d at the start, %d at the end\n", startChildren, endChildren);
    std::printf("left in the temporary folder: %s\n", left.isEmpty() ? "nothing" : qPrintable(left.join(u' ')));
    const bool passed =
        growth < 2048 && endDescriptors == startDescriptors && endChildren == startChildren && left.isEmpty();
    std::printf("%s\n", passed ? "soak passed" : "soak FAILED");
    return passed ? 0 : 1;
}
