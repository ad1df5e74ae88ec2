#pragma once

#include <string>
#include <string_view>

// Where the device record lives: $XDG_CONFIG_HOME/Ferrocopy/device.ini, by default
// ~/.config/Ferrocopy/device.ini. Empty when there is no home folder to put it in.
// Windows: the registry key HKEY_CURRENT_USER\Software\Ferrocopy, whose string values "vid" and
// "pid" hold the four characters each (DeviceRecordRegistry.cpp); WriteDeviceRecord takes any key
// under HKEY_CURRENT_USER there.
std::string DefaultDeviceRecordPath();

// Makes the file at path hold the lines "vid=<vid>" and "pid=<pid>". A file that holds them already
// is left as it is; a missing or different one is written to a temporary file beside it and
// renamed over it, so that a reader never sees half a record. Creates missing folders (mode 0700).
// False with errno set when any step fails; nothing is left behind.
bool WriteDeviceRecord(const std::string& path, std::string_view vid, std::string_view pid);
