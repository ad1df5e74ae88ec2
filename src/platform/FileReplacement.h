#pragma once

#include <sys/types.h>

#include <string>

// The system's few steps behind ReplacingFile, one set per system; the order of them, the checks
// and the clean-up are ReplacingFile's own.
namespace file_replacement {

enum class Kind { Missing, Regular, Folder, Other };

// What stands at `path` (a symbolic link followed).
Kind KindOf(const std::string& path);
// The file a symbolic link names, so that it is the one replaced; `path` itself otherwise.
std::string FollowLink(const std::string& path);
// Creates a new, empty file beside `destination`, open for writing in binary mode: its descriptor
// and its name, or -1 with errno set.
int CreateTemporary(const std::string& destination, std::string& temporary);
// Gives the file `mode` where the system keeps one and flushes it to disk; false with errno set.
bool Flush(int fd, mode_t mode);
// Puts `from` in the place of `to` in one step; false with errno set.
bool RenameOver(const std::string& from, const std::string& to);
void Remove(const std::string& path);

}  // namespace file_replacement
