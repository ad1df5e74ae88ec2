// The device record on Windows: the values "vid" and "pid" of a registry key of the current user.
#include "DeviceRecordFile.h"

#include "WindowsErrors.h"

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

// What a value holds when it is a string (stored with or without its terminating zero).
std::string ReadText(HKEY key, const char* name)
{
    DWORD type = 0;
    char data[64] = {};
    DWORD size = sizeof data - 1;
    if (::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return std::string(data, size);
}

// The text as the record stores it: its characters alone, without a terminating zero.
bool WriteText(HKEY key, const char* name, std::string_view text)
{
    return ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                            static_cast<DWORD>(text.size())) == ERROR_SUCCESS;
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
    const auto holds = [&](const char* name, std::string_view text) { return ReadText(key.get(), name) == text; };
    const bool written = (holds("vid", vid) || WriteText(key.get(), "vid", vid)) &&
                         (holds("pid", pid) || WriteText(key.get(), "pid", pid));
    if (!written)
        errno = EACCES;
    return written;
}
