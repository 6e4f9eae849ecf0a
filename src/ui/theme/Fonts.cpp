#include "Fonts.h"

#include "core/Diagnostics.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

// Q_INIT_RESOURCE has to be used outside any namespace.
static void initAssetResource()
{
    Q_INIT_RESOURCE(assets);
    Q_INIT_RESOURCE(icons);
    Q_INIT_RESOURCE(flags);
}

namespace quindle {

namespace {

struct FontFile {
    const char* path;
    QString (*family)();
};

// Latin subsets at the weights the styles use (400 and 600) and the one between them.
const FontFile fontFiles[] = {
    {":/assets/fonts/InstrumentSans-latin-400.ttf", instrumentSansFamily},
    {":/assets/fonts/InstrumentSans-latin-500.ttf", instrumentSansFamily},
    {":/assets/fonts/InstrumentSans-latin-600.ttf", instrumentSansFamily},
    {":/assets/fonts/Outfit-latin-400.ttf", outfitFamily},
    {":/assets/fonts/Outfit-latin-500.ttf", outfitFamily},
    {":/assets/fonts/Outfit-latin-600.ttf", outfitFamily},
};

bool registerFontFile(const FontFile& file)
{
    const QString path = QString::fromLatin1(file.path);
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.contains(file.family()))
        return true;
    diagnostic(QStringLiteral("Font %1 could not be registered as \"%2\" (got: %3)")
                   .arg(path, file.family(), families.join(QStringLiteral(", "))));
    return false;
}

QString assetText(const QString& path)
{
    initAssets();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

void initAssets()
{
    static const bool done = (initAssetResource(), true);
    Q_UNUSED(done);
}

bool registerFonts()
{
    static const bool registered = [] {
        initAssets();
        bool all = true;
        for (const FontFile& file : fontFiles)
            all = registerFontFile(file) && all;
        return all;
    }();
    return registered;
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
