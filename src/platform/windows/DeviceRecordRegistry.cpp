// The device record on Windows: the values "vid" and "pid" of a registry key of the current user.
#include "platform/DeviceRecordFile.h"

#include "platform/windows/WindowsErrors.h"

#include <windows.h>

#include <cerrno>
#include <memory>
#include <string>
#include <type_traits>

namespace {

constexpr std::string_view kCurrentUserRoot = "HKEY_CURRENT_USER\\";
// Under the current user: the local machine's key is writable only for an administrator.
constexpr const char* kDefaultKey = "HKEY_CURRENT_USER\\Software\\Ferrocopy";

struct KeyClose {
    void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyClose>;

// The registry keeps strings in UTF-16; the record's texts are ASCII (hexadecimal digits).
std::wstring Wide(std::string_view text)
{
    return std::wstring(text.begin(), text.end());
}

// What a value holds when it is a string, without the terminating zero it may have been stored with.
std::wstring ReadText(HKEY key, const wchar_t* name)
{
    DWORD type = 0;
    wchar_t data[32] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    std::wstring text(data, size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

// A plain string value with its terminating zero: the system adds one to four characters counted
// without it anyway, whenever a zero follows them in memory, and readers expect it.
bool WriteText(HKEY key, const wchar_t* name, const std::wstring& text)
{
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace

std::string DefaultDeviceRecordPath()
{
    return kDefaultKey;
}

bool WriteDeviceRecord(const std::string& path, std::string_view vid, std::string_view pid)
{
    if (path.size() <= kCurrentUserRoot.size() || path.compare(0, kCurrentUserRoot.size(), kCurrentUserRoot) != 0) {
        errno = EINVAL;
        return false;
    }
    HKEY opened = nullptr;
    const LSTATUS created =
        ::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str() + kCurrentUserRoot.size(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &opened, nullptr);
    if (created != ERROR_SUCCESS) {
        errno = ErrnoFromWindowsError(static_cast<std::uint32_t>(created));
        return false;
    }
    const KeyPtr key(opened);
    // Detection writes the record before every attempt: only a missing or different value is set.
    const auto set = [&](const wchar_t* name, std::string_view text) {
        const std::wstring wide = Wide(text);
        return ReadText(key.get(), name) == wide || WriteText(key.get(), name, wide);
    };
    const bool written = set(L"vid", vid) && set(L"pid", pid);
    if (!written)
        errno = EACCES;
    return written;
}
