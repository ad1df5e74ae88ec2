#pragma once

#include "platform/FileDescriptor.h"

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

// A file that takes the place of its destination only once it is whole: the bytes go into a
// temporary file in the destination's folder, and Commit() flushes that to disk and renames it over
// the destination in one step. Until then an existing destination stays as it was; a ReplacingFile
// dropped without a successful Commit() removes its temporary file.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&& other) noexcept;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // What may stand at the destination already: a dump must never put a file in the place of a
    // device node or a pipe the user named; the device record replaces whatever is there.
    enum class Replaces { RegularFile, Anything };

    // Creates the temporary file for `path`; 0, or the errno of the failure. With
    // Replaces::RegularFile an existing destination must be a regular file (EISDIR for a folder,
    // EINVAL for anything else). A symbolic link is followed, so that the file it names is the one
    // replaced.
    int Create(const std::string& path, Replaces replaces = Replaces::RegularFile);
    // Appends all bytes; false (errno set) when they could not all be written.
    bool Write(std::span<const std::uint8_t> bytes);
    // Gives the file `mode`, flushes it to disk and renames it over the destination. false (errno
    // set) when any of that failed: the temporary file is gone then, the destination untouched.
    bool Commit(mode_t mode);

    [[nodiscard]] const std::string& Destination() const { return m_destination; }
    [[nodiscard]] const std::string& TemporaryPath() const { return m_temporary; }

private:
    void Discard();

    FileDescriptor m_fd;
    std::string m_destination;
    std::string m_temporary;
};

// The permission bits a replacement of `path` gets: those of the file it replaces, or those a new
// file of this process gets (0666 less the umask).
mode_t ReplacementMode(const std::string& path);
