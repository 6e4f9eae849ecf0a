#pragma once

#include "core/Json.h"

#include <QByteArray>

#include <string>

// Synthetic backend answers of a realistic shape, for the benchmarks and the memory measurement.
namespace quindle::samples {

std::string domainOf(int index);
// One element of the general list, with its transports and stealth parameters.
json::Value locationElement(int index);
// About 4 KB, different per location, as a real client file with its certificates would be.
std::string configText(int index);
// The general list answer ({"servers": [...]}) with `count` locations.
QByteArray generalListBody(int count);
// The servers-with-config answer ({"data": [...]}) with `count` locations.
QByteArray configListBody(int count);

} // namespace quindle::samples
