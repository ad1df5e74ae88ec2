#pragma once

#include "platform/DevicePlatform.h"
#include "session/SleepInhibitor.h"

#include <cstdio>
#include <memory>

class TraceSink;

// The real system's services for a front end. Linux: libudev, SG_IO and logind; Windows: the
// configuration manager, the SCSI pass-through and the thread execution state.
// `trace` hears what the platform finds worth telling about the system (Linux: no udev daemon).
std::unique_ptr<DevicePlatform> MakeSystemDevicePlatform(TraceSink* trace = nullptr);
std::unique_ptr<SleepInhibitor> MakeSystemSleepInhibitor(TraceSink& trace);

// Whether a standard stream is an interactive terminal: one that can be asked (input) or that shows
// an updating line drawn with terminal escapes (output).
bool IsTerminal(std::FILE* stream);
// The width of the terminal a stream shows on, in columns; 0 when it cannot be told.
int TerminalColumns(std::FILE* stream);

// What the user does when the system refuses to open a target's node for lack of permission.
const char* OpenRefusedAdvice();

// The command line's help in the system's own terms: what --device takes, and what exit status 5
// asks of the user.
const char* DeviceOptionHelp();
const char* OpenRefusedHelp();
// How a file in the current folder is written ("./" or ".\\"), and where the JSON events are
// described (the manual page, or the manual beside ovov.exe).
const char* CurrentFolderPrefix();
const char* EventListHelp();
