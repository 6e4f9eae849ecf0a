// What parsing a server list costs in resident memory: what the parsed tree holds, the peak of parsing,
// holding and freeing it, and what stays after it is freed, before and after the freed memory is handed back. One list
// per run, since the peak is the process's own:
//   list_memory nested|dense|zeros|general|configs plain|client
// "nested" is a 20 MB list of empty arrays, "dense" the same spaced out to the densest the client
// takes, "zeros" a 20 MB list of zeros, "general" and "configs" the two answers for 1,000 locations. "plain" parses as
// nlohmann does by itself; "client" goes through the client's parser (bounded shape) and gives the freed memory back as
// the server list does after a build.
#include "SyntheticCatalogue.h"
#include "core/Failure.h"
#include "core/Json.h"
#include "core/MemoryRelease.h"

#include <nlohmann/json.hpp>

#include <QFile>

#include <cstdio>
#include <cstring>
#include <optional>

using namespace quindle;

namespace {

// A field of /proc/self/status ("VmRSS", "VmHWM") in megabytes.
double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Makes the peak start again from what is resident now, so that making the sample does not count.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A general list whose one element is a list of `size` bytes of `element`, each followed by spaces up
// to `spacing` bytes.
QByteArray elements(QByteArray element, qsizetype size, qsizetype spacing)
{
    element.append(spacing - element.size(), ' ');
    QByteArray body = "{\"servers\":[[";
    body.reserve(size + 16);
    while (body.size() < size)
        body += element;
    body += "0]]}";
    return body;
}

QByteArray sample(const char* name)
{
    if (std::strcmp(name, "nested") == 0)
        return elements("[],", 20 * 1024 * 1024, 3);
    if (std::strcmp(name, "dense") == 0)
        return elements("[],", 20 * 1024 * 1024, 10);
    if (std::strcmp(name, "zeros") == 0)
        return elements("0,", 20 * 1024 * 1024, 2);
    if (std::strcmp(name, "general") == 0)
        return synthetic::generalListBody(1'000);
    if (std::strcmp(name, "configs") == 0)
        return synthetic::configListBody(1'000);
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    const bool client = argc == 3 && std::strcmp(argv[2], "client") == 0;
    const QByteArray body = argc == 3 ? sample(argv[1]) : QByteArray();
    if (body.isEmpty() || (!client && std::strcmp(argv[2], "plain") != 0)) {
        std::fprintf(stderr, "usage: list_memory nested|dense|zeros|general|configs plain|client\n");
        return 2;
    }
    releaseFreedMemory();
    resetPeak();
    const double before = statusMegabytes("VmRSS");

    std::optional<json::Value> document;
    QString outcome = QStringLiteral("parsed");
    try {
        document = client ? json::parse(body) : json::Value::parse(body.constData(), body.constData() + body.size());
    } catch (const FormatFailure& failure) {
        outcome = QStringLiteral("rejected: ") + failure.message();
    }
    const double held = statusMegabytes("VmRSS");
    // Freeing a large tree takes memory of its own (nlohmann takes it apart through a stack of
    // its values), so the peak is read after it.
    document.reset();
    const double freed = statusMegabytes("VmRSS");
    const double peak = statusMegabytes("VmHWM");
    std::printf("%s %s: body %.1f MB, %s\n", argv[1], argv[2], double(body.size()) / (1024 * 1024),
                qPrintable(outcome));
    if (client && outcome == QStringLiteral("parsed"))
        std::printf("  tree reckoned at %.1f times its text (the bound is %zu times and 1 MB)\n",
                    double(json::treeCost(body)) / double(body.size()), json::treeBytesPerByte);
    std::printf("  resident before %.1f MB, held %.1f MB, peak %.1f MB, after free %.1f MB", before, held, peak, freed);
    if (client) {
        releaseFreedMemory();
        std::printf(", after handing back %.1f MB", statusMegabytes("VmRSS"));
    }
    std::printf("\n");
    return 0;
}
