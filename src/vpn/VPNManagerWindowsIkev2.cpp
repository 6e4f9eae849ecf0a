#include "VPNManagerWindowsIkev2.h"

#include "DriverSupport.h"
#include "StartFailure.h"
#include "core/Async.h"
#include "core/Failure.h"
#include "core/Program.h"
#include "core/UserFacingError.h"
#include "platform/AppFolder.h"
#include "platform/NativeVpnChannel.h"
#include "platform/SystemProgram.h"
#include "storage/PreferencesManager.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <utility>

namespace quindle {

namespace {

// The one broadcast source of IKEv2 status, shared by every driver instance of the process, so a
// driver made after a transport switch hears the same events.
class StatusFanout : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void status(quindle::VpnStatus status);
};

StatusFanout& statusFanout()
{
    // Never deleted, so code that runs late in the process's exit does not depend on the order of
    // static destruction.
    static StatusFanout* const fanout = new StatusFanout;
    return *fanout;
}

// The single subscription to the host's status stream. It follows the process's channel, which only
// tests ever replace.
struct StatusPump {
    // Becomes null when the channel is destroyed, so a new channel at the same address is not
    // mistaken for the old one.
    QPointer<NativeVpnChannel> channel;
    QMetaObject::Connection connection;
};

StatusPump& statusPump()
{
    static StatusPump pump;
    return pump;
}

// The address ends up inside a PowerShell single-quoted string, where PowerShell also accepts the
// typographic single quotes as delimiters; doubling every one of them keeps it one literal.
QString singleQuotedContent(const QString& text)
{
    static constexpr std::array<char16_t, 5> quotes{u'\'', u'\u2018', u'\u2019', u'\u201A', u'\u201B'};
    QString content;
    content.reserve(text.size());
    for (const QChar character : text) {
        // The text a'b comes out as a''b, which PowerShell reads back as a'b.
        content += character;
        if (std::find(quotes.begin(), quotes.end(), character.unicode()) != quotes.end())
            content += character;
    }
    return content;
}

QString profileFailure(const QString& detail)
{
    return QStringLiteral("could not create the VPN profile: ") + detail;
}

namespace methods {
const QString startVpn = QStringLiteral("startVpn");
const QString provisionProfile = QStringLiteral("provisionProfile");
const QString stopVpn = QStringLiteral("stopVpn");
const QString restoreConnection = QStringLiteral("restoreConnection");
const QString enableKillSwitch = QStringLiteral("enableKillSwitch");
const QString disableKillSwitch = QStringLiteral("disableKillSwitch");
} // namespace methods

// Argument keys shared by the start, restore and kill switch calls, so all three spell them alike.
const QString allowLan = QStringLiteral("allowLan");
const QString serverIpKey = QStringLiteral("serverIp");

} // namespace

VPNManagerWindowsIkev2::VPNManagerWindowsIkev2(Timings timings, QObject* parent)
    : VPNManager(parent)
    , _timings(timings)
{
    _ensureStatusPump();
    connect(&statusFanout(), &StatusFanout::status, this, [this](VpnStatus status) { reportStatus(status); });
    connect(&nativeVpnChannel(), &NativeVpnChannel::logEvent, this,
            [this](const QVariant& value) { reportLog(value.toString()); });
}

VPNManagerWindowsIkev2::~VPNManagerWindowsIkev2() = default;

void VPNManagerWindowsIkev2::_ensureStatusPump()
{
    NativeVpnChannel& channel = nativeVpnChannel();
    StatusPump& pump = statusPump();
    // Without this return each new driver would add a subscription, and with three drivers every
    // status would be broadcast three times.
    if (pump.channel == &channel)
        return;
    QObject::disconnect(pump.connection);
    pump.channel = &channel;
    pump.connection =
        QObject::connect(&channel, &NativeVpnChannel::statusEvent, &statusFanout(),
                         [](const QVariant& value) { Q_EMIT statusFanout().status(_parseStatus(value)); });
}

// Matching is exact: "error:809" gives error, but "errors" and "Connected" give unknown, as does a
// null value, whose text is empty.
VpnStatus VPNManagerWindowsIkev2::_parseStatus(const QVariant& value)
{
    const QString text = value.toString();
    // The code after "error:" says nothing the user can act on.
    if (text == u"error" || text.startsWith(u"error:"))
        return VpnStatus::error;
    static const std::array<std::pair<QStringView, VpnStatus>, 6> known{{
        {u"connected", VpnStatus::connected},
        {u"disconnected", VpnStatus::disconnected},
        {u"connecting", VpnStatus::connecting},
        {u"disconnecting", VpnStatus::disconnecting},
        {u"reasserting", VpnStatus::reasserting},
        {u"invalid", VpnStatus::invalid},
    }};
    for (const auto& [name, status] : known)
        if (text == name)
            return status;
    return VpnStatus::unknown;
}

// Type 26 is EAP-MSCHAPv2 and stands in both the method header and the Eap block, which must
// agree. Windows logon credentials are turned off because startVPN supplies its own.
// _profileCommand puts this text between single quotes without doubling any, so it must not
// contain one.
QString VPNManagerWindowsIkev2::eapConfiguration()
{
    return QStringLiteral("<EapHostConfig xmlns=\"http://www.microsoft.com/provisioning/EapHostConfig\">"
                          "<EapMethod>"
                          "<Type xmlns=\"http://www.microsoft.com/provisioning/EapCommon\">26</Type>"
                          "<VendorId xmlns=\"http://www.microsoft.com/provisioning/EapCommon\">0</VendorId>"
                          "<VendorType xmlns=\"http://www.microsoft.com/provisioning/EapCommon\">0</VendorType>"
                          "<AuthorId xmlns=\"http://www.microsoft.com/provisioning/EapCommon\">0</AuthorId>"
                          "</EapMethod>"
                          "<Config xmlns=\"http://www.microsoft.com/provisioning/EapHostConfig\">"
                          "<Eap xmlns=\"http://www.microsoft.com/provisioning/BaseEapConnectionPropertiesV1\">"
                          "<Type>26</Type>"
                          "<EapType xmlns=\"http://www.microsoft.com/provisioning/MsChapV2ConnectionPropertiesV1\">"
                          "<UseWinLogonCredentials>false</UseWinLogonCredentials>"
                          "</EapType>"
                          "</Eap>"
                          "</Config>"
                          "</EapHostConfig>");
}

// Stop turns a cmdlet error into a terminating one, which gives PowerShell the non-zero exit code
// that _provisionProfile looks for. Only the lookup is exempt, since finding no profile is the
// normal way to reach Add-VpnConnection. Both branches take the same table $p, so an updated
// profile and a new one get the same settings.
QString VPNManagerWindowsIkev2::_profileCommand(const QString& address)
{
    const QString name = QLatin1String(profileName);
    // An existing profile of that name is updated, a missing one created.
    return QStringLiteral("$ErrorActionPreference='Stop'; $eap = '") + eapConfiguration() +
           QStringLiteral("'; $p = @{ Name='") + name + QStringLiteral("'; ServerAddress='") +
           singleQuotedContent(address) +
           QStringLiteral("'; TunnelType='Ikev2'; AuthenticationMethod='Eap'; EapConfigXmlStream=([xml]$eap); "
                          "EncryptionLevel='Required'; RememberCredential=$true; SplitTunneling=$false }; "
                          "if (Get-VpnConnection -Name '") +
           name +
           QStringLiteral("' -ErrorAction SilentlyContinue) { Set-VpnConnection @p } else { Add-VpnConnection @p "
                          "-Force }");
}

QCoro::Task<> VPNManagerWindowsIkev2::_provisionProfile(QString address)
{
    const std::chrono::milliseconds limit = _timings.profileLimit;
    ProgramCall call{
        .program = systemProgram(QStringLiteral("powershell")),
        .arguments = {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-Command"),
                      _profileCommand(address)},
        .timeLimit = limit,
    };
    ProgramResult result;
    try {
        result = co_await runProgram(std::move(call));
    } catch (const std::exception& error) {
        throw Failure(profileFailure(failureText(error)));
    }
    if (result.timedOut) {
        const TimeoutFailure timeout(QStringLiteral("PowerShell did not finish within %1 seconds")
                                         .arg(QString::number(double(limit.count()) / 1000.0)));
        throw Failure(profileFailure(timeout.text()));
    }
    if (result.crashed || result.exitCode != 0) {
        const QString output = QString::fromLocal8Bit(result.standardOutput) + QLatin1Char(' ') +
                               QString::fromLocal8Bit(result.standardError);
        throw Failure(profileFailure(output.trimmed()));
    }
}

QCoro::Task<> VPNManagerWindowsIkev2::_provisionNativeProfile(QString address)
{
    // Where the native component keeps the connection itself (strongSwan on Linux), it is handed the
    // address here, as PowerShell writes it into the Windows profile.
    const QVariantMap arguments{{QStringLiteral("name"), QLatin1String(profileName)},
                                {QStringLiteral("serverAddress"), address}};
    try {
        co_await nativeVpnChannel().invokeMethod(methods::provisionProfile, arguments);
    } catch (const NativeVpnFailure& refused) {
        // A system without IKEv2 says so as its start would.
        if (refused.code() == u"UNAVAILABLE")
            throw startFailure(_message(refused));
        throw Failure(profileFailure(_message(refused)));
    }
}

QCoro::Task<> VPNManagerWindowsIkev2::startVPN(VpnServer server)
{
    QPointer self = this;
    const LatestRun::Ticket request = _requests.begin();
    const std::optional<VpnCredentials> credentials = co_await orStartFailure(readVpnCredentials());
    if (!credentials)
        throw startFailure(QStringLiteral("Missing username or password"));

    const QString address = server.domain.trimmed();
    if (address.isEmpty())
        throw startFailure(QStringLiteral("server is missing an address"));
    if (!self)
        co_return;
    if (platformProfile() == PlatformProfile::Windows)
        co_await _provisionProfile(address);
    else
        co_await _provisionNativeProfile(address);

    const bool killSwitch = co_await orStartFailure(PreferencesManager().getKillSwitch());
    // Writing the profile can take many seconds; whoever stopped or restarted the tunnel meanwhile
    // has the last word, and a tunnel dialled now would be one that nothing tracks.
    if (!self || !_requests.isLatest(request))
        co_return;
    const QVariantMap arguments{
        {QStringLiteral("name"), QLatin1String(profileName)},
        {QStringLiteral("username"), credentials->username},
        {QStringLiteral("password"), credentials->password},
        {QStringLiteral("killSwitch"), killSwitch},
        {allowLan, true},
        {serverIpKey, server.ip},
    };
    try {
        co_await nativeVpnChannel().invokeMethod(methods::startVpn, arguments);
    } catch (const std::exception& error) {
        throw startFailure(_message(error));
    }
    // No status of our own: the host's stream reports the rest.
}

QCoro::Task<> VPNManagerWindowsIkev2::stopVPN()
{
    QPointer self = this;
    _requests.overtake();
    try {
        co_await nativeVpnChannel().invokeMethod(methods::stopVpn);
        if (!self)
            co_return;
        co_await _waitForTunnelDown();
    } catch (const std::exception& error) {
        throw Failure(QStringLiteral("Failed to stop VPN: ") + _message(error));
    }
}

QCoro::Task<> VPNManagerWindowsIkev2::_waitForTunnelDown()
{
    _ensureStatusPump();
    // Settled on the first report of the tunnel being down.
    Settlement<> down;
    connect(&statusFanout(), &StatusFanout::status, &down, [&down](VpnStatus status) {
        if (status == VpnStatus::disconnected || status == VpnStatus::error)
            down.settle();
    });
    // Silence until the limit counts as down: the host may never report a tunnel that is already gone.
    co_await down.settledWithin(_timings.stopWait);
}

QString VPNManagerWindowsIkev2::_message(const std::exception& failure)
{
    // The host's refusal is worded by the host already (its code where it gave no message); our own
    // failures read as log lines do.
    const bool refused = dynamic_cast<const NativeVpnFailure*>(&failure) != nullptr;
    return userFacingError(failure, refused ? FailureWording::reason : FailureWording::textForm);
}

QCoro::Task<bool> VPNManagerWindowsIkev2::restoreConnection(bool killSwitch, QString serverIp)
{
    const QVariantMap arguments{
        {QStringLiteral("killSwitch"), killSwitch},
        {serverIpKey, serverIp},
        {allowLan, true},
    };
    QVariant answer;
    try {
        answer = co_await nativeVpnChannel().invokeMethod(methods::restoreConnection, arguments);
    } catch (...) {
        // Any failure counts as not restored, which makes VPNManagerNotifier clear the saved
        // connection.
        co_return false;
    }
    // The type is checked first because QVariant would also turn the string "true" into true; an
    // empty answer gives false.
    co_return answer.typeId() == QMetaType::Bool&& answer.toBool();
}

// Completes normally even when the host call fails, so the caller cannot tell from it whether the
// switch took effect.
QCoro::Task<> VPNManagerWindowsIkev2::enableKillSwitch(QString serverIp)
{
    try {
        const QVariantMap arguments{{serverIpKey, serverIp}, {allowLan, true}};
        co_await nativeVpnChannel().invokeMethod(methods::enableKillSwitch, arguments);
    } catch (...) {
        // The switch is best effort; the settings screen shows the user's choice either way.
    }
}

QCoro::Task<> VPNManagerWindowsIkev2::disableKillSwitch()
{
    try {
        co_await nativeVpnChannel().invokeMethod(methods::disableKillSwitch);
    } catch (...) {
        // As for enabling: never the caller's problem.
    }
}

} // namespace quindle

#include "VPNManagerWindowsIkev2.moc"
