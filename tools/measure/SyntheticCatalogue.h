#pragma once

// Server lists made up for the benchmarks and the dashboard probe: `count` online locations offering
// every transport, with their VLESS and Hysteria2 endpoints, and the OpenVPN configuration lists
// with about 4 KB of configuration per location, different for each, as a real client file with its
// certificates would be.

#include "core/Json.h"

#include <QByteArray>

#include <span>
#include <string>

namespace quindle::synthetic {

std::string domainOf(int index);

// One element of the general list. Country codes and names are taken in turn from `countries`
// (pairs of code and name); without them, from a few of each continent.
json::Value location(int index, std::span<const std::pair<std::string, std::string>> countries = {});

// The general list's answer, {"servers": [...]}.
QByteArray generalListBody(int count, std::span<const std::pair<std::string, std::string>> countries = {});

// One location's OpenVPN client configuration, about 4 KB.
std::string configText(int index);

// The servers-with-config answer, {"data": [...]}, for the same locations.
QByteArray configListBody(int count);

} // namespace quindle::synthetic
