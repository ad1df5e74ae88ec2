#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

// A folder of the fuzzing process's own for the files a target hands to the code under test,
// removed when the process ends normally.
class ScratchFolder {
public:
    static ScratchFolder& Get();

    [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }
    // Writes the file (replacing it) and returns its path.
    std::string Write(const std::string& name, std::span<const std::uint8_t> bytes) const;
    std::string Write(const std::string& name, const std::string& text) const;

    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
    ScratchFolder();
    std::filesystem::path m_path;
};
