#pragma once

#include <string>

// udev keeps what it knows of a device, and whether it has finished with it, in /run/udev/data,
// which umockdev does not mock. The test program gets a /run of its own (a private mount
// namespace, inside a user namespace when not root), so that the mocked tree can say which of its
// devices udev has finished with, without touching the machine's database.

// Call before the program starts itself again under the preload. True once /run is private.
bool EnterPrivateUdevDatabase();
// Whether the private /run says that a udev daemon runs (it does at first); false when that
// cannot be changed.
bool SetUdevDaemonRunning(bool running);
// Where udev's record of a device goes ("c21:3" for /dev/sg3); empty outside the private /run.
std::string UdevRecordPath(const std::string& deviceId);
