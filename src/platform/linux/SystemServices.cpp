/*
 * Provides the Linux side of the platform services: factories that hand ownership to the caller,
 * two terminal queries and fixed texts. The texts are string literals, so their pointers stay
 * valid for the whole run.
 */
#include "platform/SystemServices.h"

#include "platform/linux/LogindInhibitor.h"
#include "platform/linux/UdevDevicePlatform.h"

#include <sys/ioctl.h>
#include <unistd.h>

// The trace may be null. The platform keeps the bare pointer, so the sink must outlive it.
std::unique_ptr<DevicePlatform> MakeSystemDevicePlatform(TraceSink* trace)
{
    return std::make_unique<UdevDevicePlatform>(trace);
}

std::unique_ptr<SleepInhibitor> MakeSystemSleepInhibitor(TraceSink& trace)
{
    return std::make_unique<LogindInhibitor>(trace);
}

bool IsTerminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) != 0;
}

int TerminalColumns(std::FILE* stream)
{
    winsize size{};
    // Zero means the width is unknown, as for a file or a pipe, where the ioctl fails.
    return ::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

const char* OpenRefusedAdvice()
{
    return "Install the udev rule 70-vedarer-ovov.rules that comes with the program (see the README), "
           "then unplug the transmitter and plug it in again.";
}

const char* DeviceOptionHelp()
{
    return "use this SCSI generic node (/dev/sgN), skip the search";
}

const char* OpenRefusedHelp()
{
    return "the target's node exists but may not be opened: install the udev rule\n     70-vedarer-ovov.rules (see the "
           "README)";
}

const char* CurrentFolderPrefix()
{
    return "./";
}

const char* EventListHelp()
{
    return "man ovov lists them";
}
