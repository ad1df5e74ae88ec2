#pragma once

#include <string>

// The user's home folder: $HOME when it is absolute, else the password database's entry; empty
// when there is none.
std::string HomeFolder();

// An XDG base folder: the variable when it holds an absolute path (a relative one is ignored),
// else `belowHome` under the home folder (".config", ".local/state"); empty without a home.
std::string XdgFolder(const char* variable, const char* belowHome);

// Creates every missing folder of `path`, the last one included (mode 0700). False with errno set
// when one could not be made.
bool MakeFolders(const std::string& path);

// Flushes the folder that holds `path` to disk, so that a file just created or renamed there is
// found after a power loss. False with errno set when that failed.
bool SyncFolderOf(const std::string& path);
