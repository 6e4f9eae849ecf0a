// libFuzzer's entry points for a program built from one target file.

#include "FuzzTarget.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Some targets need an event loop; the application lives as long as the process.
    static QCoreApplication* application = new QCoreApplication(*argc, *argv);
    Q_UNUSED(application);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return quindle::fuzz::targets().first().entry(data, size);
}
