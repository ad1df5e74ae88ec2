/*
 * Keeps one temporary folder per process, made on first use and removed with the static objects,
 * so an abort leaves it behind.
 */
#include "fuzz/support/ScratchFolder.h"

#include "fuzz/support/Property.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

ScratchFolder& ScratchFolder::Get()
{
    static ScratchFolder folder;
    return folder;
}

ScratchFolder::ScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ovov-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so afterwards the string holds the real path.
    Require(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made", pattern);
    m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // The overload with an error code is used because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ScratchFolder::Write(const std::string& name, std::span<const std::uint8_t> bytes) const
{
    const std::filesystem::path path = m_path / name;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes, so late write errors also reach the check below.
    file.close();
    Require(static_cast<bool>(file), "a scratch file can be written", path.string());
    return path.string();
}

std::string ScratchFolder::Write(const std::string& name, const std::string& text) const
{
    return Write(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
