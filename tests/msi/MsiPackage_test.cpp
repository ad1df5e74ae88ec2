// The installer as an administrator deploys it: msiexec /i ... /qn installs both programs per
// machine, the Start-menu shortcut and the uninstall entry; a newer package replaces an older one
// in place, an older one leaves a newer alone; msiexec /x ... /qn removes everything it installed.
#include "tests/windows/WinProcess.h"

#include <windows.h>
#include <msi.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The upgrade code of every release: a package with another one would install beside the older
// version instead of replacing it.
constexpr wchar_t kUpgradeCode[] = L"{7655395A-562C-4F34-9F50-CB896A12DDCD}";
constexpr wchar_t kProductName[] = L"Vedarer Ovov";
constexpr DWORD kMsiexecLimitMs = 180'000;

std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (const wchar_t c : text)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

// msiexec's exit code; the wait is for the process, bounded generously.
DWORD Msiexec(const std::wstring& arguments)
{
    std::wstring commandLine = L"msiexec.exe " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return ::GetLastError();
    DWORD code = ERROR_TIMEOUT;
    if (::WaitForSingleObject(process.hProcess, kMsiexecLimitMs) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(process.hProcess, &code);
    else
        ::TerminateProcess(process.hProcess, ERROR_TIMEOUT);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return code;
}

DWORD Install(const char* package)
{
    return Msiexec(L"/i \"" + Wide(WindowsPath(package)) + L"\" /qn");
}

DWORD Uninstall(const std::wstring& packageOrProduct)
{
    return Msiexec(L"/x \"" + packageOrProduct + L"\" /qn");
}

// The products installed with this upgrade code, found as Windows finds the older versions.
std::vector<std::wstring> InstalledProducts()
{
    std::vector<std::wstring> products;
    wchar_t product[39];
    for (DWORD i = 0; ::MsiEnumRelatedProductsW(kUpgradeCode, 0, i, product) == ERROR_SUCCESS; ++i)
        products.emplace_back(product);
    return products;
}

std::wstring ProductInfo(const std::wstring& product, const wchar_t* property)
{
    wchar_t value[MAX_PATH + 1];
    DWORD size = MAX_PATH + 1;
    if (::MsiGetProductInfoW(product.c_str(), property, value, &size) != ERROR_SUCCESS)
        return L"(none)";
    return value;
}

fs::path KnownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    fs::path folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path)))
        folder = path;
    ::CoTaskMemFree(path);
    return folder;
}

fs::path InstallFolder()
{
    return KnownFolder(FOLDERID_ProgramFilesX64) / L"Vedarer Ovov";
}

// Where the shortcut goes: the Start menu of all users (Wine's installer, which puts the per-machine
// shortcuts into the installing user's Start menu, is looked at there too).
std::vector<fs::path> StartMenuFolders()
{
    return {KnownFolder(FOLDERID_CommonPrograms), KnownFolder(FOLDERID_Programs)};
}

struct UninstallEntry {
    std::wstring key;
    std::wstring displayName;
    std::wstring displayVersion;
    std::wstring publisher;
};

std::wstring RegistryText(HKEY key, const wchar_t* value)
{
    wchar_t text[512];
    DWORD size = sizeof text;
    if (::RegGetValueW(key, nullptr, value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return L"(none)";
    return text;
}

// The entries of Settings' list of programs (the 64-bit view: the product is 64-bit).
std::vector<UninstallEntry> UninstallEntries()
{
    std::vector<UninstallEntry> entries;
    HKEY uninstall = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                        KEY_READ | KEY_WOW64_64KEY, &uninstall) != ERROR_SUCCESS)
        return entries;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (::RegEnumKeyExW(uninstall, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY entry = nullptr;
        if (::RegOpenKeyExW(uninstall, name, 0, KEY_READ | KEY_WOW64_64KEY, &entry) != ERROR_SUCCESS)
            continue;
        entries.push_back({name, RegistryText(entry, L"DisplayName"), RegistryText(entry, L"DisplayVersion"),
                           RegistryText(entry, L"Publisher")});
        ::RegCloseKey(entry);
    }
    ::RegCloseKey(uninstall);
    return entries;
}

std::vector<UninstallEntry> OurEntries()
{
    std::vector<UninstallEntry> ours;
    for (UninstallEntry& entry : UninstallEntries())
        if (entry.displayName == kProductName)
            ours.push_back(std::move(entry));
    return ours;
}

// What lies where the installer writes: the program folder, the Start menus, the installer's own
// cache, and the uninstall entries. Equal before installing and after removing.
std::set<std::wstring> Footprint()
{
    std::set<std::wstring> found;
    std::vector<fs::path> roots = StartMenuFolders();
    roots.push_back(KnownFolder(FOLDERID_ProgramFilesX64));
    roots.push_back(KnownFolder(FOLDERID_Windows) / L"Installer");
    for (const fs::path& root : roots) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
            found.insert(it->path().wstring());
    }
    for (const UninstallEntry& entry : UninstallEntries())
        found.insert(L"Uninstall\\" + entry.key);
    return found;
}

struct Shortcut {
    fs::path file;
    std::wstring target;
    std::wstring workingFolder;
};

// The dialog's shortcut as the shell reads it.
std::optional<Shortcut> DialogShortcut()
{
    for (const fs::path& folder : StartMenuFolders()) {
        const fs::path file = folder / L"Vedarer Ovov.lnk";
        if (!fs::exists(file))
            continue;
        IShellLinkW* link = nullptr;
        if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&link))))
            return std::nullopt;
        Shortcut shortcut{file, L"(unread)", L"(unread)"};
        IPersistFile* persist = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
            if (SUCCEEDED(persist->Load(file.c_str(), STGM_READ))) {
                wchar_t text[MAX_PATH];
                if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, 0)))
                    shortcut.target = text;
                if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH)))
                    shortcut.workingFolder = text;
            }
            persist->Release();
        }
        link->Release();
        return shortcut;
    }
    return std::nullopt;
}

// The same file or folder, a folder written with or without its final backslash.
bool SamePath(std::wstring a, std::wstring b)
{
    for (std::wstring* path : {&a, &b})
        while (!path->empty() && path->back() == L'\\')
            path->pop_back();
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The program's answer to --version: its first line.
std::string VersionLine(const fs::path& program)
{
    const fs::path folder = fs::temp_directory_path() / ("ovov-msi-" + std::to_string(::GetCurrentProcessId()));
    fs::create_directories(folder);
    const ProcessResult result = RunProcess(program.string(), {"--version"}, folder.string());
    fs::remove_all(folder);
    if (result.exitCode != 0)
        return "(exit code " + std::to_string(result.exitCode) + ") " + result.err;
    return result.out.substr(0, result.out.find_first_of("\r\n"));
}

class MsiPackage : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_TRUE(fs::exists(OVOV_MSI_CURRENT)) << OVOV_MSI_CURRENT;
        ASSERT_TRUE(fs::exists(OVOV_MSI_NEWER)) << OVOV_MSI_NEWER;
        // The prefix is new for every run; each test leaves it as it found it.
        ASSERT_TRUE(InstalledProducts().empty());
        m_before = Footprint();
    }
    void TearDown() override
    {
        // What a failed test left goes, so that the next starts from nothing.
        for (const std::wstring& product : InstalledProducts())
            Uninstall(product);
        ::CoUninitialize();
    }

    // Nothing of the product is left: no program, shortcut, entry, cached package or icon.
    void ExpectRemovedCompletely()
    {
        EXPECT_TRUE(InstalledProducts().empty());
        EXPECT_TRUE(OurEntries().empty());
        EXPECT_FALSE(fs::exists(InstallFolder()));
        EXPECT_FALSE(DialogShortcut().has_value());
        const std::set<std::wstring> after = Footprint();
        std::vector<std::wstring> left;
        std::set_difference(after.begin(), after.end(), m_before.begin(), m_before.end(), std::back_inserter(left));
        for (const std::wstring& path : left)
            ADD_FAILURE() << "left behind: " << Narrow(path);
    }

    std::set<std::wstring> m_before;
};

TEST_F(MsiPackage, InstallsBothProgramsTheShortcutAndTheUninstallEntryForTheMachine)
{
    ASSERT_EQ(Install(OVOV_MSI_CURRENT), static_cast<DWORD>(ERROR_SUCCESS));

    const std::vector<std::wstring> products = InstalledProducts();
    ASSERT_EQ(products.size(), 1u);
    const std::wstring& product = products.front();
    EXPECT_EQ(ProductInfo(product, L"VersionString"), Wide(OVOV_MSI_CURRENT_VERSION));
    EXPECT_EQ(ProductInfo(product, L"Publisher"), Wide(OVOV_PUBLISHER));
    // For every user of the machine, not for the one who installed it.
    wchar_t state[32];
    DWORD size = 32;
    EXPECT_EQ(::MsiGetProductInfoExW(product.c_str(), nullptr, MSIINSTALLCONTEXT_MACHINE, L"State", state, &size),
              static_cast<UINT>(ERROR_SUCCESS));

    const fs::path folder = InstallFolder();
    for (const wchar_t* file : {L"vedarer-ovov.exe", L"ovov.exe", L"README.txt", L"ovov.txt"})
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << Narrow(file);

    const std::optional<Shortcut> shortcut = DialogShortcut();
    ASSERT_TRUE(shortcut.has_value()) << "no \"Vedarer Ovov.lnk\" in the Start menu";
    EXPECT_TRUE(SamePath(shortcut->target, (folder / L"vedarer-ovov.exe").wstring())) << Narrow(shortcut->target);
    EXPECT_TRUE(SamePath(shortcut->workingFolder, folder.wstring())) << Narrow(shortcut->workingFolder);

    // The entry of Settings' list of programs, with the product's icon.
    const std::vector<UninstallEntry> entries = OurEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].key, product);
    EXPECT_EQ(entries[0].displayVersion, Wide(OVOV_MSI_CURRENT_VERSION));
    EXPECT_EQ(entries[0].publisher, Wide(OVOV_PUBLISHER));
    const std::wstring icon = ProductInfo(product, L"ProductIcon");
    EXPECT_TRUE(fs::is_regular_file(icon)) << Narrow(icon);

    // The installed programs run (the dialog asks for an administrator's rights, which the
    // installing administrator has) and are of the installer's version.
    const std::string version = OVOV_MSI_CURRENT_VERSION;
    EXPECT_EQ(VersionLine(folder / L"vedarer-ovov.exe").rfind("vedarer-ovov " + version + " ", 0), 0u)
        << VersionLine(folder / L"vedarer-ovov.exe");
    EXPECT_EQ(VersionLine(folder / L"ovov.exe"), "ovov (Vedarer Ovov) " + version) << VersionLine(folder / L"ovov.exe");

    EXPECT_EQ(Uninstall(Wide(WindowsPath(OVOV_MSI_CURRENT))), static_cast<DWORD>(ERROR_SUCCESS));
    ExpectRemovedCompletely();
}

TEST_F(MsiPackage, NewerPackageReplacesTheOlderInPlace)
{
    ASSERT_EQ(Install(OVOV_MSI_CURRENT), static_cast<DWORD>(ERROR_SUCCESS));
    const std::vector<std::wstring> older = InstalledProducts();
    ASSERT_EQ(older.size(), 1u);

    ASSERT_EQ(Install(OVOV_MSI_NEWER), static_cast<DWORD>(ERROR_SUCCESS));
    const std::vector<std::wstring> products = InstalledProducts();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_NE(products.front(), older.front());
    EXPECT_EQ(ProductInfo(products.front(), L"VersionString"), Wide(OVOV_MSI_NEWER_VERSION));
    const std::vector<UninstallEntry> entries = OurEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].key, products.front());
    EXPECT_EQ(entries[0].displayVersion, Wide(OVOV_MSI_NEWER_VERSION));
    // In the same place, still there after the older version's removal.
    for (const wchar_t* file : {L"vedarer-ovov.exe", L"ovov.exe", L"README.txt", L"ovov.txt"})
        EXPECT_TRUE(fs::is_regular_file(InstallFolder() / file)) << Narrow(file);
    EXPECT_TRUE(DialogShortcut().has_value());
    EXPECT_EQ(VersionLine(InstallFolder() / L"ovov.exe").rfind("ovov ", 0), 0u);

    EXPECT_EQ(Uninstall(Wide(WindowsPath(OVOV_MSI_NEWER))), static_cast<DWORD>(ERROR_SUCCESS));
    ExpectRemovedCompletely();
}

TEST_F(MsiPackage, OlderPackageLeavesTheNewerAlone)
{
    ASSERT_EQ(Install(OVOV_MSI_NEWER), static_cast<DWORD>(ERROR_SUCCESS));
    // Windows Installer's "fatal error during installation".
    EXPECT_EQ(Install(OVOV_MSI_CURRENT), static_cast<DWORD>(ERROR_INSTALL_FAILURE));
    const std::vector<std::wstring> products = InstalledProducts();
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(ProductInfo(products.front(), L"VersionString"), Wide(OVOV_MSI_NEWER_VERSION));
    EXPECT_EQ(OurEntries().size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(InstallFolder() / L"vedarer-ovov.exe"));

    EXPECT_EQ(Uninstall(Wide(WindowsPath(OVOV_MSI_NEWER))), static_cast<DWORD>(ERROR_SUCCESS));
    ExpectRemovedCompletely();
}

}  // namespace
