#pragma once

#include "recording/Recording.h"

#include <optional>
#include <string>
#include <vector>

#ifndef OVOV_VERSION
#define OVOV_VERSION "0.0.0"
#endif
// `ovov --version`, with the project's version as the Windows version resource and the installer
// carry it; recordings name the program with it.
inline constexpr const char* kOvovVersion = "ovov (Vedarer Ovov) " OVOV_VERSION;

// The command line's side of recordings: what a recording keeps of the command line, the
// recorded command a bare `ovov --replay FILE` runs, and `ovov recording show`.

// The arguments without the recording's own options (--record, --replay and their values, and
// the tests' --virtual-time), as a recording keeps them and a replay runs them.
std::vector<std::string> WithoutRecordingOptions(const std::vector<std::string>& arguments);
RecordingHeader CliRecordingHeader(const char* program, const std::vector<std::string>& arguments);
// The recorded command line with `arguments` (which hold --replay FILE) after it, so that what is
// given now wins; what chose the device when it was recorded (--device, --wait, --simulate) is
// left out. None with `error` set when the recording cannot be read.
std::optional<std::vector<std::string>>
RecordedCommandLine(const std::string& path, const std::vector<std::string>& arguments, std::string& error);
// Prints the recording readably, its device text escaped; the exit status.
int ShowRecording(const std::string& path);
