#include "DetectorRig.h"
#include "DeviceRecordFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// Sets an environment variable for one scope (each test runs in a process of its own).
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        Set(value);
    }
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

    std::ofstream(path) << "vid=0416\npid=B190\nsomething=longer than the record\n";
    ASSERT_TRUE(WriteDeviceRecord(path.string(), "0416", "B190"));
    EXPECT_EQ(ReadFile(path), "vid=0416\npid=B190\n");

    struct stat status{};
    ASSERT_EQ(::stat(path.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1)
        << "no temporary file left behind";
}

TEST(DeviceRecordFile, FailsCleanlyWhereNoFileCanBe)
{
    const TempFolder folder;
    const std::filesystem::path blocked = folder.Path() / "file";
    std::ofstream(blocked) << "x";

    errno = 0;
    EXPECT_FALSE(WriteDeviceRecord((blocked / "Ferrocopy" / "device.ini").string(), "0416", "B190"));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_FALSE(WriteDeviceRecord("", "0416", "B190"));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(WriteDeviceRecord((folder.Path() / "").string(), "0416", "B190"));
    EXPECT_FALSE(WriteDeviceRecord(folder.Path().string(), "0416", "B190")) << "a folder is in the way";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

}  // namespace
