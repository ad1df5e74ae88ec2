/*
 * Gives a test its own temporary folder, filled with sample files on construction and deleted with
 * everything in it on destruction, and offers a helper that picks the last line of a program's
 * output.
 */
#pragma once

#include "sim/SampleFiles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// A working folder with the sample image and loader, as a user keeps them beside the tool.
class SampleFolder {
public:
    SampleFolder()
    {
        // Null outside a running test, so the object must be created within one.
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Names of parameterised tests contain slashes, which would otherwise make nested folders.
        for (char& c : name)
            if (c == '/')
                c = '-';
        m_path = std::filesystem::temp_directory_path() /
                 ("ovov-win-" + std::to_string(::GetCurrentProcessId()) + "-" + name);
        // Process IDs are reused, so an earlier run that was cut short may have left this folder
        // behind.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
        WriteSampleFiles(m_path);
    }
    ~SampleFolder()
    {
        // With an error code the call reports failure instead of throwing out of a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    SampleFolder(const SampleFolder&) = delete;
    SampleFolder& operator=(const SampleFolder&) = delete;

    [[nodiscard]] std::string Path() const { return m_path.string(); }
    [[nodiscard]] std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// The last line of a text, without its line end.
inline std::string LastLine(const std::string& text)
{
    // Blank lines at the end are skipped too: "a\nb\r\n\r\n" gives "b".
    const std::size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos)
        return {};
    const std::size_t newline = text.rfind('\n', end);
    const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(start, end + 1 - start);
}
