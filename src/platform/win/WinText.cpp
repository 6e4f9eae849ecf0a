/*
 * Converts text by asking Windows for the length first and then filling a string of that size.
 * Error codes are worded by trying the Remote Access API, the system's messages and the filtering
 * platform's library in turn, until one gives a text.
 */
#include "WinText.h"

#include <windows.h>

#include <ras.h>
#include <raserror.h>

#include <iterator>

namespace quindle::winvpn {

std::wstring widen(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    // The size is passed explicitly, so the view needs no terminator and none is counted. A failed
    // call yields an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(std::size_t(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), length);
    return text;
}

std::string narrow(std::wstring_view utf16)
{
    if (utf16.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string text(std::size_t(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), text.data(), length, nullptr, nullptr);
    return text;
}

namespace {

std::string formattedMessage(DWORD flags, const void* source, DWORD code)
{
    // FormatMessageW allocates this buffer, and LocalFree must release it.
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, source,
                                        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer)
        text = narrow(std::wstring_view(buffer, length));
    if (buffer)
        LocalFree(buffer);
    return text;
}

} // namespace

std::string systemErrorText(std::uint32_t code)
{
    // Code 691, for instance, lies in the Remote Access range. If that lookup fails, the system's
    // messages are still tried.
    if (code >= RASBASE && code <= RASBASEEND) {
        wchar_t buffer[512] = {};
        if (RasGetErrorStringW(UINT(code), buffer, DWORD(std::size(buffer))) == ERROR_SUCCESS && buffer[0])
            return narrow(buffer);
    }
    std::string text = formattedMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, DWORD(code));
    // GetModuleHandleW finds the library only if it is already loaded, and takes no reference that
    // would need freeing.
    if (text.empty()) {
        // The filtering platform's codes are worded by its own library.
        if (const HMODULE library = GetModuleHandleW(L"fwpuclnt.dll"))
            text = formattedMessage(FORMAT_MESSAGE_FROM_HMODULE, library, DWORD(code));
    }
    return text;
}

// An ordinal comparison does not depend on the user's locale; a failed one counts as unequal.
bool sameName(std::wstring_view left, std::wstring_view right)
{
    return CompareStringOrdinal(left.data(), int(left.size()), right.data(), int(right.size()), TRUE) == CSTR_EQUAL;
}

} // namespace quindle::winvpn
