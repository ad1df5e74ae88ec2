#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A zip file made in memory: each member deflated (zlib), no folders, no extras, no Zip64 (a
// bug report is far below 4 GiB). Any unzip reads it.
class ZipArchive {
public:
    // Adds a member; false when zlib could not compress it.
    bool Add(const std::string& name, const std::string& content);
    // The whole file.
    [[nodiscard]] std::vector<std::uint8_t> Bytes() const;

private:
    struct Member {
        std::string name;
        std::uint32_t crc = 0;
        std::uint32_t size = 0;
        std::uint32_t offset = 0;  // of its local header
        std::vector<std::uint8_t> compressed;
    };
    std::vector<Member> m_members;
    std::uint32_t m_offset = 0;
};
