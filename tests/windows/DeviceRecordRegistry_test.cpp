/*
 * Writes a device record into a scratch key below HKEY_CURRENT_USER and reads it back with direct
 * registry calls, so the writer is judged by what the registry holds. The fixture deletes the key
 * before and after a test, which keeps values of one test out of the next. Paths that name no key
 * below that root must fail with EINVAL.
 */
#include "platform/DeviceRecordFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

constexpr const char* kTestKey = "Software\\Ferrocopy-test";

struct Value {
    DWORD type = 0;
    std::wstring data;  // as the registry keeps it, UTF-16, less the terminating zero
};

Value ReadValue(const wchar_t* name)
{
    HKEY key = nullptr;
    Value value;
    // A key that cannot be opened gives type 0 and empty text, which no expectation of a REG_SZ
    // value accepts.
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kTestKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return value;
    wchar_t data[64] = {};
    DWORD size = sizeof data;
    // On return size is the stored length in bytes: "0416" kept with its terminator gives 10, so 5
    // characters, and the last is dropped below.
    if (::RegQueryValueExW(key, name, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS)
        value.data.assign(data, size / sizeof(wchar_t));
    if (!value.data.empty() && value.data.back() == L'\0')
        value.data.pop_back();
    ::RegCloseKey(key);
    return value;
}

class RegistryRecord : public testing::Test {
protected:
    RegistryRecord() { ::RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey); }
    ~RegistryRecord() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey); }
    const std::string path = std::string("HKEY_CURRENT_USER\\") + kTestKey;
};

TEST_F(RegistryRecord, IsTheCurrentUsersKeyByDefault)
{
    EXPECT_EQ(DefaultDeviceRecordPath(), "HKEY_CURRENT_USER\\Software\\Ferrocopy");
}

// Four characters each, as plain strings; written again only where it differs.
TEST_F(RegistryRecord, ReadsBackAsWritten)
{
    ASSERT_TRUE(WriteDeviceRecord(path, "0416", "B190"));
    for (const auto& [name, text] : {std::pair{L"vid", L"0416"}, {L"pid", L"B190"}}) {
        const Value value = ReadValue(name);
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(value.data, text);
    }
    ASSERT_TRUE(WriteDeviceRecord(path, "0416", "B190"));
    EXPECT_EQ(ReadValue(L"pid").data, L"B190");
    ASSERT_TRUE(WriteDeviceRecord(path, "0416", "FFFF"));
    EXPECT_EQ(ReadValue(L"pid").data, L"FFFF");
    EXPECT_EQ(ReadValue(L"vid").data, L"0416");
}

TEST_F(RegistryRecord, RefusesAKeyOutsideTheCurrentUser)
{
    for (const char* other : {"HKEY_LOCAL_MACHINE\\Software\\Ferrocopy", "HKEY_CURRENT_USER\\", "C:\\device.ini", ""}) {
        // Cleared so that EINVAL left by the previous path cannot pass for this one's.
        errno = 0;
        EXPECT_FALSE(WriteDeviceRecord(other, "0416", "B190")) << other;
        EXPECT_EQ(errno, EINVAL) << other;
    }
}

}  // namespace
