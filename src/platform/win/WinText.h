#pragma once

// Text between the component's UTF-8 and Windows' UTF-16, and the system's wording of error codes.

#include <cstdint>
#include <string>
#include <string_view>

namespace quindle::winvpn {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's message for a Remote Access, Win32 or filtering-platform error code; empty when the
// system has none.
std::string systemErrorText(std::uint32_t code);

// Equal as Windows compares names of connections and adapters: ignoring letter case.
bool sameName(std::wstring_view left, std::wstring_view right);

} // namespace quindle::winvpn
