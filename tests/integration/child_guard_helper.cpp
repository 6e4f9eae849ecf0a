// Stands in for the client in tst_childguard's direct case: starts the program it is given, tied to
// itself as the client ties its tunnel programs, says the child's process id on standard output once
// the tie is made, and runs until it is killed.
//   child_guard_helper PROGRAM

#include "platform/ChildProcessGuard.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    quindle::tieChildToClient(child);
    // Connected after the tie, so the id is said only once the child is in the client's care.
    QObject::connect(&child, &QProcess::started, &app, [&child] {
        std::printf("%lld\n", static_cast<long long>(child.processId()));
        std::fflush(stdout);
    });
    QObject::connect(&child, &QProcess::errorOccurred, &app, [](QProcess::ProcessError) { QCoreApplication::exit(3); });
    child.start(QString::fromLocal8Bit(argv[1]), {});
    return app.exec();
}
