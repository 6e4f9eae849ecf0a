#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace quindle::test {

// The lab's four namespaces and their daemons (labnet.sh), made on start and removed, with every
// file, when the world goes; what an earlier crashed run left is removed first.
class LabWorld {
public:
    LabWorld();
    ~LabWorld();
    LabWorld(const LabWorld&) = delete;
    LabWorld& operator=(const LabWorld&) = delete;

    // Why the lab cannot run here (not root, a program missing), or empty when it can.
    static QString unavailableReason();

    bool start();
    void stop();
    const QString& error() const { return _error; }
    const QString& folder() const { return _folder; }

    // One command of labnet.sh; its output, or a null array when it failed.
    QByteArray net(const QStringList& arguments);
    // The ISP's counts of what the client's uplink sent, by kind, and each namespace's guard count.
    QMap<QString, qint64> counters();
    void resetCounters();
    // Where the guards' strays went, for a failure message.
    QString strays();

    // A program run inside a namespace to its end.
    struct Run {
        int exitCode = -1;
        QString output;
    };
    static Run inNamespace(const QString& ns, const QStringList& command,
                           std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    QString _folder;
    QString _error;
    bool _up = false;
};

// lab_client in the client's namespace: commands in, status and log lines out.
class LabClient {
public:
    LabClient(const LabWorld& world, const QString& home);
    ~LabClient();

    bool start();
    void send(const QString& command);
    // Waits for a line that starts with `prefix` among those not yet taken, and returns it; empty
    // when none comes in time. Lines before it are taken too.
    QString waitFor(const QString& prefix, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Every line it printed so far.
    QString transcript() const { return _all.join(u'\n'); }
    // SIGKILL, as a crash would end it.
    void crash();

private:
    void _read();

    const LabWorld& _world;
    QString _home;
    QProcess _process;
    QByteArray _pending;
    QStringList _lines;
    QStringList _all;
};

} // namespace quindle::test
