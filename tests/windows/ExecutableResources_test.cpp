// What Windows reads from the built programs before running them: the version resource (Explorer's
// properties, the consent prompt), the manifest's execution level and the dialog's icon, read
// with the system's own functions as Explorer and the loader read them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

struct Program {
    const char* path;
    const char* fileName;
    const char* executionLevel;
};

const Program kPrograms[] = {
    {OVOV_BINARY, "ovov.exe", "asInvoker"},
    {OVOV_DIALOG_BINARY, "vedarer-ovov.exe", "requireAdministrator"},
};

// Both failures, no size and no data, come back as an empty vector, so callers have one thing to
// check before they query it.
std::vector<char> VersionResource(const std::string& path)
{
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<char> data(size);
    if (size == 0 || !::GetFileVersionInfoA(path.c_str(), 0, size, data.data()))
        data.clear();
    return data;
}

// Failures come back as text in parentheses, so a comparison in a test fails and shows the reason.
// VerQueryValueA hands out pointers into the resource buffer; the result is copied into a string
// and does not depend on the buffer afterwards.
std::string VersionString(std::vector<char>& resource, const std::string& name)
{
    // The strings of the first language the resource lists.
    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    UINT length = 0;
    if (!::VerQueryValueA(resource.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                          &length) ||
        length < sizeof *translation)
        return "(no translation)";
    char key[128];
    // The block's name is language and code page as four hexadecimal digits each: 0x0409 and
    // 0x04B0 give "\StringFileInfo\040904b0\FileVersion". Without the zero padding the block would
    // not be found.
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\%s", translation->language, translation->codePage,
                  name.c_str());
    char* value = nullptr;
    if (!::VerQueryValueA(resource.data(), key, reinterpret_cast<void**>(&value), &length))
        return "(missing)";
    // The length counts the terminating zero, so strlen sets the end of the text. A length of 0
    // means there is no text to measure, and the value is not touched.
    return std::string(value, length > 0 ? std::strlen(value) : 0);
}

// Lets unique_ptr free the module on every way out of a test, a failed ASSERT included. unique_ptr
// does not call it for a null handle.
struct ModuleFree {
    void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
using DataModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFree>;

// Maps the file for its resources without running its code or loading the libraries it imports, so
// the program that requires administrator rights can be examined without elevation. A failed load
// gives an empty pointer.
DataModule LoadAsData(const std::string& path)
{
    return DataModule(
        ::LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

// Takes the type before the name, the reverse of FindResourceA's order. The bytes are copied, so
// the result may outlive the module; a resource that is not there gives an empty string.
std::string Resource(HMODULE module, LPCSTR type, LPCSTR name)
{
    const HRSRC found = ::FindResourceA(module, name, type);
    if (found == nullptr)
        return {};
    const HGLOBAL loaded = ::LoadResource(module, found);
    // LockResource needs no matching unlock or free: the pointer stays good until the module is
    // freed. The size has to be asked for separately, as binary resources carry no terminator.
    const auto* bytes = static_cast<const char*>(::LockResource(loaded));
    return bytes == nullptr ? std::string() : std::string(bytes, ::SizeofResource(module, found));
}

// The execution level the manifest asks for, or what is wrong with it.
std::string ExecutionLevel(const std::string& manifest)
{
    const std::size_t element = manifest.find("<requestedExecutionLevel");
    if (element == std::string::npos)
        return "(no requestedExecutionLevel)";
    // Limits the search to this element's attributes. If '>' is missing, end is npos and the
    // substring runs to the end of the manifest.
    const std::size_t end = manifest.find('>', element);
    const std::string attributes = manifest.substr(element, end - element);
    // The leading space keeps the search from matching the tail of a longer attribute name. For
    // <requestedExecutionLevel level="asInvoker" uiAccess="false"/> the text up to the next quote
    // is asInvoker.
    const std::size_t level = attributes.find(" level=\"");
    if (level == std::string::npos)
        return "(no level)";
    const std::size_t start = level + std::strlen(" level=\"");
    return attributes.substr(start, attributes.find('"', start) - start);
}

std::string ProjectVersionOf(const VS_FIXEDFILEINFO& info, bool product)
{
    const DWORD high = product ? info.dwProductVersionMS : info.dwFileVersionMS;
    const DWORD low = product ? info.dwProductVersionLS : info.dwFileVersionLS;
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) + "." +
           std::to_string(LOWORD(low));
}

TEST(ExecutableResources, BothProgramsCarryTheProjectsVersionAndNames)
{
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.fileName);
        std::vector<char> resource = VersionResource(program.path);
        // The queries below need a filled buffer, so an empty one ends the test here.
        ASSERT_FALSE(resource.empty()) << "no version resource";

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(::VerQueryValueA(resource.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
        // fixed points into resource; its fields may be read only once the length shows that the
        // whole structure is there.
        ASSERT_GE(length, sizeof *fixed);
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        // The binary version has four parts, so ".0" is joined to the project's version; the
        // strings checked further down carry the version without it.
        EXPECT_EQ(ProjectVersionOf(*fixed, false), OVOV_PROJECT_VERSION ".0");
        EXPECT_EQ(ProjectVersionOf(*fixed, true), OVOV_PROJECT_VERSION ".0");
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

        EXPECT_EQ(VersionString(resource, "FileVersion"), OVOV_PROJECT_VERSION);
        EXPECT_EQ(VersionString(resource, "ProductVersion"), OVOV_PROJECT_VERSION);
        EXPECT_EQ(VersionString(resource, "ProductName"), "Vedarer Ovov");
        EXPECT_EQ(VersionString(resource, "CompanyName"), OVOV_PUBLISHER);
        EXPECT_EQ(VersionString(resource, "OriginalFilename"), program.fileName);
        // What the consent prompt and Task Manager show as the program's name.
        EXPECT_EQ(VersionString(resource, "FileDescription").rfind("Vedarer Ovov ", 0), 0u)
            << VersionString(resource, "FileDescription");
    }
}

TEST(ExecutableResources, TheDialogAsksForAdministratorRightsAndOvovForNone)
{
    for (const Program& program : kPrograms) {
        SCOPED_TRACE(program.fileName);
        const DataModule module = LoadAsData(program.path);
        ASSERT_TRUE(module) << ::GetLastError();
        // The loader reads the manifest of an executable from resource 1 of type 24.
        const std::string manifest = Resource(module.get(), RT_MANIFEST, MAKEINTRESOURCEA(1));
        ASSERT_FALSE(manifest.empty()) << "no manifest";
        // Compared as text, so a marker such as "(no level)" fails here and names what is wrong.
        EXPECT_EQ(ExecutionLevel(manifest), program.executionLevel);
        EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos);
        EXPECT_NE(manifest.find("version=\"" OVOV_PROJECT_VERSION ".0\""), std::string::npos);
    }
    // The dialog's controls are those of the common controls 6.
    const DataModule dialog = LoadAsData(OVOV_DIALOG_BINARY);
    EXPECT_NE(Resource(dialog.get(), RT_MANIFEST, MAKEINTRESOURCEA(1)).find("Microsoft.Windows.Common-Controls"),
              std::string::npos);
}

TEST(ExecutableResources, TheDialogCarriesItsIconAtTheSizesWindowsShows)
{
    // Explorer, the shortcut and the taskbar take the first icon group of the program.
    const DataModule module = LoadAsData(OVOV_DIALOG_BINARY);
    ASSERT_TRUE(module);
    const std::string group = Resource(module.get(), RT_GROUP_ICON, MAKEINTRESOURCEA(1));
    // The group's header (reserved, type 1, count) and one 14-byte entry per image, its width
    // first (0 for 256).
    ASSERT_GE(group.size(), 6u);
    // Reads a little-endian 16-bit number: bytes 07 00 give 7. The casts to unsigned char keep
    // bytes from 0x80 up from being sign-extended.
    const auto word = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(group[at]) | static_cast<unsigned char>(group[at + 1])
                                                                                 << 8);
    };
    ASSERT_EQ(word(2), 1u);
    const unsigned count = word(4);
    // Seven images make 6 + 14 * 7 = 104 bytes. The exact match also keeps the loop's reads inside
    // the group.
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::set<unsigned> sizes;
    for (unsigned i = 0; i < count; ++i) {
        // The entry for i = 1 starts at 6 + 14 = 20. A set is used because order does not matter
        // and one width may occur more than once, for instance at several colour depths.
        const unsigned width = static_cast<unsigned char>(group[6 + 14 * i]);
        sizes.insert(width == 0 ? 256 : width);
    }
    EXPECT_EQ(sizes, (std::set<unsigned>{16, 24, 32, 48, 64, 128, 256}));
    // The images are there for the shell to draw.
    for (const int size : {16, 256}) {
        // LoadImageA may scale the nearest image to the size asked for, so this shows that an icon
        // can be made, while the set above shows which sizes are present. Without LR_SHARED the
        // icon is the caller's to destroy.
        const HICON icon =
            static_cast<HICON>(::LoadImageA(module.get(), MAKEINTRESOURCEA(1), IMAGE_ICON, size, size, 0));
        EXPECT_NE(icon, nullptr) << size;
        if (icon != nullptr)
            ::DestroyIcon(icon);
    }
}

}  // namespace
