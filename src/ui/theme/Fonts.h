#pragma once

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace quindle {

// The family names of the shipped fonts as the font files declare them. Only these, and the
// platform's default font, are ever asked for.
inline QString instrumentSansFamily()
{
    return QStringLiteral("Instrument Sans");
}
// The packaged Outfit files were cut from the variable font and kept its default instance's family
// name, "Outfit Thin"; their weights are nevertheless 400, 500 and 600 as the file names say.
inline QString outfitFamily()
{
    return QStringLiteral("Outfit Thin");
}

// The family the system registered the shipped file of `family` at `weight` (a QFont::Weight) under:
// `family` itself, except where the system makes each weight beyond the regular and bold ones a
// family of its own (Windows reads a file's legacy family name: "Instrument Sans SemiBold"). Styles
// ask for this name, so that a weight is drawn from its own file rather than made up from another.
QString shippedFamily(const QString& family, int weight);

// Starts reading the platform's font configuration on another thread, to be called first thing in
// main(), before the application object exists. On Linux the first text of the process otherwise
// waits for fontconfig to parse its configuration files, the largest single piece of work before
// the first frame; on the second core it is done while the application object connects to the
// display. The fonts are registered only once it has finished. Does nothing where there is no
// fontconfig.
void warmFontConfiguration();
// Waits for what warmFontConfiguration() started, if anything. Called before the first text in a font
// of the system's: fontconfig would otherwise read its configuration a second time meanwhile.
void awaitFontConfiguration();

// Makes the compiled-in assets available. Safe to call more than once; registerFonts() and the
// widgets that read an asset call it themselves.
void initAssets();

// Registers the shipped fonts with Qt, each file once per process; later calls do nothing more.
// Gives false when a font file could not be registered or declared an unexpected family (neither
// its family nor that family with a weight's name), so the caller can report it; the application
// still runs on the default font.
bool registerFonts();

// The licence entries of the shipped fonts, in the order Outfit, InstrumentSans. Each text is
// read from the assets only when asked for.
struct FontLicence {
    QString package;
    std::function<QString()> text;
};
std::vector<FontLicence> fontLicences();

} // namespace quindle
