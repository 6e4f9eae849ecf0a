/*
 * Creates, repairs and waits for the tunnel's network adapter by running Windows command-line
 * tools, and removes leftover half-default routes. Small functions build each tool call with its
 * time limit; runTool() returns the exit code and text, while runIgnoringFailure() serves steps
 * that may fail without consequence. ensure() and repair() both end in settle() after creating an
 * adapter, so that the tunnel is not started before the system lists it, or before the attempts
 * run out.
 */
#include "OpenvpnAdapter.h"

#include "core/Async.h"
#include "core/Failure.h"
#include "core/Program.h"
#include "platform/SystemProgram.h"

#include <QFileInfo>

namespace quindle {

namespace {

struct ToolRun {
    int exitCode = -1;
    QString output;
    QString error;

    // tapctl says "already exists" (in some letter case, on either stream) with a failing exit code
    // when the adapter is there.
    bool adapterExists() const
    {
        // The line feed keeps the end of one stream and the start of the other from forming the
        // phrase together.
        return (output + QLatin1Char('\n') + error).toLower().contains(QLatin1String("already exist"));
    }
    QString reason() const { return (output + QLatin1Char(' ') + error).trimmed(); }
};

// A run that timed out or crashed gets -1 whatever code it reported, so it cannot pass for a
// success.
ToolRun toolRun(const ProgramResult& result)
{
    // The Windows tools write in the console's code page.
    return ToolRun{result.timedOut || result.crashed ? -1 : result.exitCode,
                   QString::fromLocal8Bit(result.standardOutput), QString::fromLocal8Bit(result.standardError)};
}

// The calls are put together outside the coroutines below: g++ 12 mishandles braced lists of
// strings inside a coroutine body.
ProgramCall toolCall(const OpenvpnAdapter& adapter, QString program, QStringList arguments, QString workingFolder = {})
{
    ProgramCall call;
    call.program = std::move(program);
    call.arguments = std::move(arguments);
    call.timeLimit = adapter.timings.toolTimeLimit;
    call.workingDirectory = std::move(workingFolder);
    return call;
}

ProgramCall tapctlCall(const OpenvpnAdapter& adapter, QStringList arguments)
{
    return toolCall(adapter, hostPath(adapter.layout.tapctlExe), std::move(arguments),
                    hostPath(adapter.layout.openvpnDir));
}

ProgramCall createCall(const OpenvpnAdapter& adapter)
{
    return tapctlCall(adapter, {QStringLiteral("create"), QStringLiteral("--hwid"), OpenvpnLayout::adapterHardwareId,
                                QStringLiteral("--name"), OpenvpnLayout::adapterName});
}

ProgramCall deleteCall(const OpenvpnAdapter& adapter)
{
    return tapctlCall(adapter, {QStringLiteral("delete"), OpenvpnLayout::adapterName});
}

ProgramCall installCall(const OpenvpnAdapter& adapter)
{
    return toolCall(adapter, systemProgram(QStringLiteral("pnputil")),
                    {QStringLiteral("/add-driver"), adapter.layout.dcoDriverInf, QStringLiteral("/install")});
}

ProgramCall showAdapterCall(const OpenvpnAdapter& adapter)
{
    return toolCall(adapter, systemProgram(QStringLiteral("netsh")),
                    {QStringLiteral("interface"), QStringLiteral("ipv4"), QStringLiteral("show"),
                     QStringLiteral("interface"), OpenvpnLayout::adapterName});
}

// One half of the default route: 0.0.0.0/1 or 128.0.0.0/1.
ProgramCall deleteRouteCall(const OpenvpnAdapter& adapter, bool upperHalf)
{
    return toolCall(adapter, systemProgram(QStringLiteral("route")),
                    {QStringLiteral("delete"), upperHalf ? QStringLiteral("128.0.0.0") : QStringLiteral("0.0.0.0"),
                     QStringLiteral("mask"), QStringLiteral("128.0.0.0")});
}

// A Failure from starting the program passes through to the caller, unlike in
// runIgnoringFailure().
QCoro::Task<ToolRun> runTool(ProgramCall call)
{
    const ProgramResult result = co_await runProgram(std::move(call));
    co_return toolRun(result);
}

// For the runs whose result is not examined: a failure to start counts like any other failure.
QCoro::Task<> runIgnoringFailure(ProgramCall call)
{
    try {
        co_await runProgram(std::move(call));
    } catch (const Failure&) {
    }
}

bool driverPackageExists(const OpenvpnAdapter& adapter)
{
    return QFileInfo::exists(hostPath(adapter.layout.dcoDriverInf));
}

bool listsTheAdapter(const ToolRun& run)
{
    // The exit code is needed as well, since an error message could contain the adapter's name
    // too.
    return run.exitCode == 0 && run.output.contains(OpenvpnLayout::adapterName);
}

// A new adapter takes a moment before the system lists it; openvpn started earlier cannot open it.
QCoro::Task<> settle(OpenvpnAdapter adapter)
{
    adapter.log(QStringLiteral("• Preparing network adapter…"));
    for (int attempt = 0; attempt < adapter.timings.settleAttempts; ++attempt) {
        // Waits before each query, the first included. With, say, an interval of 200 ms and a
        // final wait of 500 ms, an adapter seen at the second query costs 900 ms plus the two tool
        // runs.
        co_await sleepFor(adapter.timings.settleInterval);
        bool listed = false;
        // A query that cannot be started counts as "not listed yet" and uses up one attempt.
        try {
            listed = listsTheAdapter(co_await runTool(showAdapterCall(adapter)));
        } catch (const Failure&) {
        }
        if (listed)
            break;
    }
    // Also reached when the attempts run out: an adapter that was never listed is no failure here,
    // and the caller goes on.
    co_await sleepFor(adapter.timings.settleFinal);
}

} // namespace

QCoro::Task<> OpenvpnAdapter::ensure(OpenvpnAdapter adapter)
{
    if (!QFileInfo::exists(hostPath(adapter.layout.tapctlExe)))
        throw Failure(QStringLiteral("tapctl.exe not found at ") + adapter.layout.tapctlExe);
    ToolRun created = co_await runTool(createCall(adapter));
    // Asked before the exit code, because this answer comes with a failing one. The adapter was
    // there already, so there is nothing to wait for.
    if (created.adapterExists())
        co_return;
    if (created.exitCode == 0) {
        co_await settle(adapter);
        co_return;
    }
    if (driverPackageExists(adapter)) {
        adapter.log(QStringLiteral("• Installing VPN adapter driver…"));
        // The outcome of the install is not examined; the second create shows whether it helped.
        co_await runIgnoringFailure(installCall(adapter));
        created = co_await runTool(createCall(adapter));
        if (created.adapterExists())
            co_return;
        if (created.exitCode == 0) {
            co_await settle(adapter);
            co_return;
        }
    }
    // After a retry `created` holds the second run, so the reason is that of the latest attempt.
    throw Failure(QStringLiteral("Could not create the VPN network adapter: ") + created.reason());
}

QCoro::Task<> OpenvpnAdapter::repair(OpenvpnAdapter adapter)
{
    adapter.log(QStringLiteral("• Rebuilding network adapter…"));
    // The adapter may not exist, which is no obstacle to creating it, so a failed delete is
    // ignored.
    co_await runIgnoringFailure(deleteCall(adapter));
    if (driverPackageExists(adapter))
        co_await runIgnoringFailure(installCall(adapter));
    const ToolRun created = co_await runTool(createCall(adapter));
    // "Already exists" is accepted too: when the delete did not work, the old adapter stays in
    // use.
    if (created.exitCode != 0 && !created.adapterExists())
        throw Failure(QStringLiteral("adapter rebuild failed: ") + created.reason());
    co_await settle(adapter);
}

QCoro::Task<> OpenvpnAdapter::clearStaleRedirectRoutes(OpenvpnAdapter adapter)
{
    // Usually there is no such route and the tool reports an error. Each half is removed in a run
    // of its own, so a failure on the first does not keep the second.
    co_await runIgnoringFailure(deleteRouteCall(adapter, false));
    co_await runIgnoringFailure(deleteRouteCall(adapter, true));
}

} // namespace quindle
