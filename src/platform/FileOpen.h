#pragma once

#include <cstdint>
#include <string>

// Opens a regular file for reading raw bytes: in binary mode (no byte ends the file early or is
// changed on the way), not inherited by programs the process starts, and without blocking on a pipe
// named by mistake. The descriptor, or -1 with errno set: EISDIR for a folder, EINVAL for anything
// but a regular file.
int OpenRegularFileForReading(const std::string& path);

// The length of an open file in bytes; -1 when it cannot be told.
std::int64_t OpenFileLength(int fd);
