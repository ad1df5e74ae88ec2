/*
 * Checks the writer of the small vid/pid record against real files in a temporary folder: the
 * default location, the exact bytes and permissions, which old records stay and which are
 * replaced, and how failures are reported. Environment variables are switched through a scoped
 * guard, and contents are read back as text. Whether a write took place is judged by inode, with a
 * hard link holding on to the earlier file for the comparison.
 */
#include "platform/DeviceRecordFile.h"
#include "tests/device/DetectorRig.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

namespace {

// Sets an environment variable for one scope (each test runs in a process of its own).
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive the guard; a string literal
    // does. The old value is copied before Set runs, because setenv may invalidate what getenv
    // returned.
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        Set(value);
    }
    // A variable that was unset before has an empty m_old, so it is removed again instead of being
    // left behind as an empty string.
    ~ScopedEnv() { Set(m_old); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(m_name, value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    const char* m_name;
    std::optional<std::string> m_old;
};

std::string ReadFile(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(DeviceRecordFile, DefaultPathFollowsTheConfigBaseFolder)
{
    struct Case {
        std::optional<std::string> config;
        std::optional<std::string> home;
        std::string expected;
    };
    // Only an absolute XDG_CONFIG_HOME counts: unset, empty and relative values all fall back to
    // .config below HOME.
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/Ferrocopy/device.ini"},
        {std::nullopt, "/home/u", "/home/u/.config/Ferrocopy/device.ini"},
        {"", "/home/u", "/home/u/.config/Ferrocopy/device.ini"},
        {"relative/cfg", "/home/u", "/home/u/.config/Ferrocopy/device.ini"},
    };
    for (const Case& c : cases) {
        const ScopedEnv config("XDG_CONFIG_HOME", c.config);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(DefaultDeviceRecordPath(), c.expected) << c.config.value_or("(unset)");
    }
}

TEST(DeviceRecordFile, WritesBothLinesCreatingTheFoldersAndReplacesAnOldRecord)
{
    const TempFolder folder;
    const std::filesystem::path path = folder.Path() / "a" / "Ferrocopy" / "device.ini";
    ASSERT_TRUE(WriteDeviceRecord(path.string(), "0416", "B190"));
    EXPECT_EQ(ReadFile(path), "vid=0416\npid=B190\n");

    // The old record begins with the right bytes but is longer, so a rewrite in place without
    // truncation would leave its tail behind.
    std::ofstream(path) << "vid=0416\npid=B190\nsomething=longer than the record\n";
    ASSERT_TRUE(WriteDeviceRecord(path.string(), "0416", "B190"));
    EXPECT_EQ(ReadFile(path), "vid=0416\npid=B190\n");

    struct stat status {};
    ASSERT_EQ(::stat(path.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1)
        << "no temporary file left behind";
}

// The file's identity: a rewrite renames a new file over it, an untouched record keeps its inode.
ino_t InodeOf(const std::filesystem::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST(DeviceRecordFile, ARecordThatHoldsTheValuesIsLeftAloneAnyOtherIsReplaced)
{
    const TempFolder folder;
    const std::filesystem::path path = folder.Path() / "Ferrocopy" / "device.ini";
    const std::filesystem::path kept = folder.Path() / "kept";
    ASSERT_TRUE(WriteDeviceRecord(path.string(), "0416", "B190"));
    // A second name keeps the first file alive, so a new file can never get its inode.
    std::filesystem::create_hard_link(path, kept);
    ASSERT_TRUE(WriteDeviceRecord(path.string(), "0416", "B190"));
    EXPECT_EQ(InodeOf(path), InodeOf(kept)) << "an equal record is not written again";

    // Every case starts from the valid record the previous pass wrote, and spoils it in one way.
    const struct {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"another pid", [&] { std::ofstream(path) << "vid=0416\npid=B191\n"; }},
        {"a line more", [&] { std::ofstream(path) << "vid=0416\npid=B190\nx=1\n"; }},
        {"cut short", [&] { std::ofstream(path) << "vid=0416\npid=B19"; }},
        {"empty", [&] { std::ofstream{path}; }},
        {"missing", [&] { std::filesystem::remove(path); }},
        {"a named pipe",
         [&] {
             // Opening a pipe for reading normally waits for a writer, so a plain read of the old
             // record would hang here.
             std::filesystem::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The link of the last pass must go first, since create_hard_link throws when the new name
        // exists. In the "missing" case no link is made, and the inode check below is skipped.
        std::filesystem::remove(kept);
        c.spoil();
        if (std::filesystem::exists(path))
            std::filesystem::create_hard_link(path, kept);
        ASSERT_TRUE(WriteDeviceRecord(path.string(), "0416", "B190"));
        EXPECT_EQ(ReadFile(path), "vid=0416\npid=B190\n");
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
        if (std::filesystem::exists(kept)) {
            EXPECT_NE(InodeOf(path), InodeOf(kept)) << "written anew";
        }
    }
}

TEST(DeviceRecordFile, FailsCleanlyWhereNoFileCanBe)
{
    const TempFolder folder;
    const std::filesystem::path blocked = folder.Path() / "file";
    std::ofstream(blocked) << "x";

    // Cleared so that the ENOTDIR below can only come from this call, whose path leads through a
    // regular file.
    errno = 0;
    EXPECT_FALSE(WriteDeviceRecord((blocked / "Ferrocopy" / "device.ini").string(), "0416", "B190"));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_FALSE(WriteDeviceRecord("", "0416", "B190"));
    EXPECT_EQ(errno, EINVAL);
    // Appending an empty name leaves a trailing separator, so this path names no file.
    EXPECT_FALSE(WriteDeviceRecord((folder.Path() / "").string(), "0416", "B190"));
    EXPECT_FALSE(WriteDeviceRecord(folder.Path().string(), "0416", "B190")) << "a folder is in the way";
    // Only "file" is left: the failed writes dropped no temporary file in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

}  // namespace
