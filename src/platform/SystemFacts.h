#pragma once

#include <string>

// What a bug report tells of this computer: the system and its kernel, the kernel modules that
// carry a transmitter's commands, whether the udev rule is installed, and the USB devices (ids,
// names, speed; a serial number only for transmitters, 0416:B190, and their nodes' access). No
// host name, no user name, no other device's serial number. `root` is "/" but in tests.
std::string SystemFactsText(const std::string& root = "/");
