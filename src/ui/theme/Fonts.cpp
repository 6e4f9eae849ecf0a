#include "Fonts.h"

#include "core/Diagnostics.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include <array>
#include <iterator>
#include <optional>
#include <thread>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <dlfcn.h>
#endif

// Q_INIT_RESOURCE has to be used outside any namespace.
static void initAssetResource()
{
    Q_INIT_RESOURCE(assets);
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(flags);
    Q_INIT_RESOURCE(outlines);
}

namespace quindle {

namespace {

// The thread that reads the font configuration; joined before the first font is registered, and at
// the latest when the process ends.
struct ConfigurationReader {
    std::thread thread;
    void await()
    {
        if (thread.joinable())
            thread.join();
    }
    ~ConfigurationReader() { await(); }
};

ConfigurationReader& configurationReader()
{
    static ConfigurationReader reader;
    return reader;
}

struct FontFile {
    const char* path;
    QString (*family)();
    int weight;
};

// Latin subsets at the weights the styles use (400 and 600) and the one between them.
const FontFile fontFiles[] = {
    {":/assets/fonts/InstrumentSans-latin-400.ttf", instrumentSansFamily, QFont::Normal},
    {":/assets/fonts/InstrumentSans-latin-500.ttf", instrumentSansFamily, QFont::Medium},
    {":/assets/fonts/InstrumentSans-latin-600.ttf", instrumentSansFamily, QFont::DemiBold},
    {":/assets/fonts/Outfit-latin-400.ttf", outfitFamily, QFont::Normal},
    {":/assets/fonts/Outfit-latin-500.ttf", outfitFamily, QFont::Medium},
    {":/assets/fonts/Outfit-latin-600.ttf", outfitFamily, QFont::DemiBold},
};
constexpr std::size_t fontCount = std::size(fontFiles);

// Per file: not tried yet, or the family it was registered under (empty when it was not). Each file
// is registered once per process.
std::array<std::optional<QString>, fontCount>& registered()
{
    static std::array<std::optional<QString>, fontCount> done;
    return done;
}

QString registerFontFile(const FontFile& file)
{
    const QString path = QString::fromLatin1(file.path);
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    const QString family = file.family();
    if (families.contains(family))
        return family;
    const QString weightPrefix = family + QLatin1Char(' ');
    for (const QString& named : families) {
        if (named.startsWith(weightPrefix))
            return named;
    }
    diagnostic(QStringLiteral("Font %1 could not be registered as \"%2\" (got: %3)")
                   .arg(path, family, families.join(QStringLiteral(", "))));
    return {};
}

QString assetText(const QString& path)
{
    initAssets();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

QString shippedFamily(const QString& family, int weight)
{
    for (std::size_t i = 0; i < fontCount; ++i) {
        const std::optional<QString>& name = registered()[i];
        if (name && !name->isEmpty() && fontFiles[i].weight == weight && fontFiles[i].family() == family)
            return *name;
    }
    return family;
}

void warmFontConfiguration()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Qt's platform plugin brings fontconfig into the process; looked up rather than linked, so that
    // nothing changes where it is absent.
    using Init = int (*)();
    const auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
    ConfigurationReader& reader = configurationReader();
    if (init && !reader.thread.joinable())
        reader.thread = std::thread([init] { init(); });
#endif
}

void initAssets()
{
    static const bool done = (initAssetResource(), true);
    Q_UNUSED(done);
}

void awaitFontConfiguration()
{
    configurationReader().await();
}

bool registerFonts()
{
    // Qt reads the configuration itself when it first needs it; never while the other thread does.
    awaitFontConfiguration();
    initAssets();
    bool all = true;
    for (std::size_t i = 0; i < fontCount; ++i) {
        std::optional<QString>& done = registered()[i];
        if (!done)
            done = registerFontFile(fontFiles[i]);
        all = !done->isEmpty() && all;
    }
    return all;
}

std::vector<FontLicence> fontLicences()
{
    return {
        {QStringLiteral("Outfit"), [] { return assetText(QStringLiteral(":/assets/fonts/Outfit-OFL.txt")); }},
        {QStringLiteral("InstrumentSans"),
         [] { return assetText(QStringLiteral(":/assets/fonts/InstrumentSans-OFL.txt")); }},
    };
}

} // namespace quindle
