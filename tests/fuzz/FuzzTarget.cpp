/*
 * Keeps the process-wide list of fuzz targets and ends the process when a property fails.
 */
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

namespace quindle::fuzz {

namespace {
QString& currentInput()
{
    static QString input;
    return input;
}
} // namespace

QList<Target>& targets()
{
    // Built on first use, because registrations in other files may run before this file's statics
    // are initialised.
    static QList<Target> all;
    return all;
}

Registration::Registration(const char* name, Entry entry)
{
    targets().append({QString::fromLatin1(name), entry});
}

void propertyBroken(const char* what)
{
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    if (!currentInput().isEmpty())
        std::fprintf(stderr, "input: %s\n", qPrintable(currentInput()));
    // abort() need not flush open streams.
    std::fflush(stderr);
    std::abort();
}

void setCurrentInput(const QString& description)
{
    currentInput() = description;
}

} // namespace quindle::fuzz
