// Records fixed texts as outlines in the shipped fonts (quindle::TextOutline reads them):
//   text_to_outline <assets folder> <list file> <output file>
// Each line of the list is "font file|pixel size|weight|letter spacing|text", the font file relative
// to the assets folder; lines starting with # are comments.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include "widgets/TextOutline.h"

#include <cstdio>
#include <vector>

namespace {
int fail(const QString& message)
{
    std::fprintf(stderr, "text_to_outline: %s\n", qPrintable(message));
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: text_to_outline <assets folder> <list file> <output file>\n");
        return 2;
    }
    const QDir assets(arguments.at(1));
    QFile list(arguments.at(2));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot read ") + list.fileName());
    std::vector<quindle::TextOutline> outlines;
    for (const QString& line : QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('|'));
        bool sizeOk = false;
        bool weightOk = false;
        bool spacingOk = false;
        const int pixelSize = fields.value(1).toInt(&sizeOk);
        const int weight = fields.value(2).toInt(&weightOk);
        const qreal spacing = fields.value(3).toDouble(&spacingOk);
        if (fields.size() != 5 || !sizeOk || !weightOk || !spacingOk || pixelSize <= 0)
            return fail(QStringLiteral("not a text line: ") + line);
        const int id = QFontDatabase::addApplicationFont(assets.filePath(fields.at(0)));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (id < 0 || families.isEmpty())
            return fail(QStringLiteral("cannot register ") + fields.at(0));
        QFont font;
        font.setFamilies({families.first()});
        font.setPixelSize(pixelSize);
        font.setWeight(QFont::Weight(weight));
        if (spacing != 0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        // A system font of the same name must not stand in for the shipped file.
        const QFontInfo shown(font);
        if (shown.family() != families.first() || shown.weight() != weight)
            return fail(QStringLiteral("%1 is drawn as %2 %3").arg(fields.at(0), shown.family()).arg(shown.weight()));
        outlines.push_back(quindle::TextOutline::record(fields.at(4), font));
    }
    if (!quindle::TextOutline::save(arguments.at(3), outlines))
        return fail(QStringLiteral("cannot write ") + arguments.at(3));
    return 0;
}
