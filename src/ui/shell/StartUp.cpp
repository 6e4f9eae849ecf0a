#include "StartUp.h"

#include "DesktopApp.h"
#include "account/BrowserLauncher.h"
#include "app/ProcessValues.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "storage/PreferenceStore.h"
#include "storage/PreferencesManager.h"
#include "storage/SecretBackend.h"
#include "theme/Fonts.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>

namespace quindle {

namespace {
// A function-local static is built on first use, so it is ready whichever caller comes first.
std::vector<LicenceEntry>& registry()
{
    static std::vector<LicenceEntry> entries;
    return entries;
}

void registerFontLicences()
{
    // Without this a second call would list each font's licence twice.
    if (!registry().empty())
        return;
    for (FontLicence& licence : fontLicences())
        registry().push_back({std::move(licence.package), std::move(licence.text)});
}

QCoro::Task<> loadStoredTransport()
{
    try {
        co_await WindowsVpnConfig::warm();
    } catch (const std::exception& error) {
        // The built-in transport serves until the store can be read again.
        diagnostic(QStringLiteral("Could not read the stored transport: ") + failureText(error));
    }
}

QCoro::Task<> loadSignInBaseAddress()
{
    try {
        // A missing or empty value leaves the address already in force untouched.
        const std::optional<QString> stored = co_await PreferencesManager().getAuthBaseUrl();
        if (stored && !stored->isEmpty())
            activeSignInBaseUrl() = *stored;
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Could not read the stored sign-in address: ") + failureText(error));
    }
}
} // namespace

// Only describes the work: no lambda runs until registerPlatformFacilities calls it.
std::vector<PlatformFacility> platformFacilities()
{
    return {
        {QStringLiteral("version information"),
         [] {
             QCoreApplication::setApplicationName(QStringLiteral("Quindle"));
             QCoreApplication::setApplicationVersion(QStringLiteral(QUINDLE_VERSION));
         }},
        {QStringLiteral("well-known folders"),
         [] {
             // Qt reports a location it cannot determine as an empty path, so that is turned into
             // an exception the registration loop can count.
             if (QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation).isEmpty())
                 throw Failure(QStringLiteral("no per-user configuration folder"));
         }},
        {QStringLiteral("preference store"), [] { (void)PreferenceStore::instance().filePath(); }},
        {QStringLiteral("secure key-value store"), [] { (void)defaultSecretBackend(); }},
        {QStringLiteral("URL opening"), [] { (void)defaultBrowserLauncher(); }},
    };
}

int registerPlatformFacilities(const std::vector<PlatformFacility>& facilities)
{
    int failed = 0;
    for (const PlatformFacility& facility : facilities) {
        // The try sits inside the loop so that one failure does not end it: if one of five
        // facilities throws, the other four still run and the result is 1.
        try {
            facility.registration();
        } catch (const std::exception& error) {
            ++failed;
            diagnostic(facility.name + QStringLiteral(" could not be registered: ") + failureText(error));
        }
    }
    return failed;
}

const std::vector<LicenceEntry>& licenceRegistry()
{
    return registry();
}

QCoro::Task<> prepareProcess()
{
    registerFontLicences();
    co_await loadStoredTransport();
    co_await loadSignInBaseAddress();
    // The font files follow once the first frame is up (DesktopApp): its texts are recorded outlines.
}

EntryPoint::EntryPoint() = default;
EntryPoint::~EntryPoint() = default;

QCoro::Task<> EntryPoint::start()
{
    QPointer self = this;
    co_await prepareProcess();
    if (!self)
        co_return;
    _root = std::make_unique<DesktopApp>();
    _root->start();
    Q_EMIT rootStarted(_root.get());
}

} // namespace quindle
