// The client in the lab's client namespace: the real drivers and the Linux native VPN component,
// driven the way the dashboard drives them, one command a line on standard input:
//   ikev2 KILLSWITCH(0|1) ADDRESS     start the IKEv2 driver (the address is the server's domain and IP)
//   openvpn CONFIG-FILE ADDRESS       start the OpenVPN driver with that client configuration
//   stop                              stop the driver that was started
//   restore KILLSWITCH ADDRESS        what the VPN manager does at start-up; prints "restored true|false"
//   killswitch-off                    the kill-switch banner's "Restore Internet"
//   publicip URL                      the dashboard's public-address lookup; prints "publicip ADDRESS|none"
// It prints "status NAME" for every status, "log LINE" for every log line, and "done COMMAND" or
// "failed COMMAND: MESSAGE" when a command has ended.
//   lab_client --vici SOCKET --ca PEM-FILE [--dead-peer SECONDS]

#include "catalogue/PublicIpProvider.h"
#include "core/Failure.h"
#include "platform/AppFolder.h"
#include "platform/HostedNativeVpnChannel.h"
#include "platform/linux/LinuxVpnHost.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "vpn/VPNManagerWindowsIkev2.h"
#include "vpn/VPNManagerWindowsOpenvpn.h"
#include "vpn/VpnStatus.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace quindle;

namespace {

void say(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    [[maybe_unused]] const auto written = ::write(STDOUT_FILENO, bytes.constData(), std::size_t(bytes.size()));
}

QString argumentAfter(const QStringList& arguments, const QString& name, const QString& fallback = {})
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}

VpnServer serverAt(const QString& address)
{
    VpnServer server;
    server.domain = address;
    server.ip = address;
    server.name = QStringLiteral("Lab");
    server.countryCode = QStringLiteral("DE");
    return server;
}

class LabClient : public QObject {
public:
    explicit LabClient(const QStringList& arguments)
    {
        linuxvpn::LinuxVpnSettings settings;
        settings.dialer.socketPath = argumentAfter(arguments, QStringLiteral("--vici")).toStdString();
        settings.dialer.deadPeerDelay =
            std::chrono::seconds(argumentAfter(arguments, QStringLiteral("--dead-peer"), QStringLiteral("2")).toInt());
        settings.authorityFiles = {argumentAfter(arguments, QStringLiteral("--ca")).toStdString()};
        _channel = std::make_unique<HostedNativeVpnChannel>([settings](nativevpn::HostEvents& events) {
            return std::make_unique<linuxvpn::LinuxVpnHost>(events, settings);
        });
        _override = std::make_unique<NativeVpnChannelOverride>(*_channel);
        _input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(_input.get(), &QSocketNotifier::activated, this, [this] { _read(); });
    }

private:
    void _read()
    {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        _pending += QByteArray(buffer, got);
        qsizetype end;
        while ((end = _pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(_pending.left(end)).trimmed();
            _pending.remove(0, end + 1);
            if (!line.isEmpty())
                _run(line);
        }
    }

    void _watch(VPNManager& driver)
    {
        QObject::connect(&driver, &VPNManager::vpnStatus, this,
                         [](VpnStatus status) { say(QStringLiteral("status ") + statusName(status)); });
        QObject::connect(&driver, &VPNManager::vpnLog, this,
                         [](const QString& line) { say(QStringLiteral("log ") + line); });
    }

    QCoro::Task<> _start(QString command, std::unique_ptr<VPNManager> driver, VpnServer server, bool killSwitch)
    {
        co_await PreferencesManager().saveKillSwitch(killSwitch);
        co_await PreferencesManager().saveVpnUsername(QStringLiteral("alice"));
        _driver = std::move(driver);
        _watch(*_driver);
        co_await _driver->startVPN(std::move(server));
        Q_UNUSED(command);
    }

    QCoro::Task<> _perform(QStringList words)
    {
        const QString& command = words.first();
        if (command == u"ikev2") {
            co_await _start(command, std::make_unique<VPNManagerWindowsIkev2>(), serverAt(words.value(2)),
                            words.value(1) == u"1");
        } else if (command == u"openvpn") {
            QFile file(words.value(1));
            if (!file.open(QIODevice::ReadOnly))
                throw Failure(QStringLiteral("cannot read ") + words.value(1));
            VpnServer server = serverAt(words.value(2));
            server.openvpnClientConfig = file.readAll();
            server.port = 1194;
            co_await _start(command, std::make_unique<VPNManagerWindowsOpenvpn>(), std::move(server), false);
        } else if (command == u"stop") {
            if (_driver)
                co_await _driver->stopVPN();
        } else if (command == u"restore") {
            // As at the client's start with IKEv2 chosen: its driver is there to hear the status.
            if (!_driver) {
                _driver = std::make_unique<VPNManagerWindowsIkev2>();
                _watch(*_driver);
            }
            const bool restored =
                co_await VPNManagerWindowsIkev2::restoreConnection(words.value(1) == u"1", words.value(2));
            say(QStringLiteral("restored ") + (restored ? QStringLiteral("true") : QStringLiteral("false")));
        } else if (command == u"killswitch-off") {
            co_await VPNManagerWindowsIkev2::disableKillSwitch();
        } else if (command == u"publicip") {
            const auto address = co_await PublicIpProvider::lookup(QUrl(words.value(1)), {});
            say(QStringLiteral("publicip ") + address.value_or(QStringLiteral("none")));
        } else {
            throw Failure(QStringLiteral("unknown command"));
        }
    }

    QCoro::Task<> _runTask(QStringList words)
    {
        try {
            co_await _perform(words);
            say(QStringLiteral("done ") + words.first());
        } catch (const std::exception& error) {
            say(QStringLiteral("failed ") + words.first() + QStringLiteral(": ") + failureText(error));
        }
    }

    void _run(const QString& line) { _runTask(line.split(u' ', Qt::SkipEmptyParts)); }

    std::unique_ptr<HostedNativeVpnChannel> _channel;
    std::unique_ptr<NativeVpnChannelOverride> _override;
    std::unique_ptr<QSocketNotifier> _input;
    std::unique_ptr<VPNManager> _driver;
    QByteArray _pending;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    setPlatformProfile(PlatformProfile::Posix);
    auto secrets = std::make_shared<MemorySecretBackend>();
    secrets->values.insert(QStringLiteral("vpn_password_secure"), QStringLiteral("right-password"));
    setDefaultSecretBackend(secrets);
    LabClient client(app.arguments());
    say(QStringLiteral("ready"));
    return app.exec();
}
