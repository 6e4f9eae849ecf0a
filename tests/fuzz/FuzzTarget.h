#pragma once

#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace quindle::fuzz {

// One fuzz target: takes any bytes and returns 0. A broken property ends the process through
// propertyBroken(), as a crash would, so that libFuzzer keeps the input.
using Entry = int (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    QString name;
    Entry entry;
};

// Every target linked into this program, in the order they registered.
QList<Target>& targets();

struct Registration {
    Registration(const char* name, Entry entry);
};

// Ends the process with `what`, naming the input being run when the replay test has said which.
[[noreturn]] void propertyBroken(const char* what);
void setCurrentInput(const QString& description);

} // namespace quindle::fuzz

// Defines the target `name`: QUINDLE_FUZZ_TARGET(name) { ...body using data and size... }
#define QUINDLE_FUZZ_TARGET(name)                                                                                      \
    static int quindleFuzz_##name(const std::uint8_t* data, std::size_t size);                                         \
    static const quindle::fuzz::Registration quindleFuzzRegistration_##name(#name, quindleFuzz_##name);                \
    static int quindleFuzz_##name(const std::uint8_t* data, std::size_t size)

// Checks a property of the code under test; unlike assert it is never compiled out.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            quindle::fuzz::propertyBroken(#condition " (" __FILE__ ")");                                               \
    } while (false)
