/*
 * Supplies the Windows side of the program's system services: factories for the device platform
 * and the sleep inhibitor, questions about the console behind a stream, and the Windows wording of
 * advice and help texts.
 */
#include "platform/SystemServices.h"

#include "platform/windows/ExecutionStateInhibitor.h"
#include "platform/windows/WinDevicePlatform.h"

#include <windows.h>
#include <io.h>

namespace {

HANDLE HandleOf(std::FILE* stream)
{
    // The C stream still owns the handle, so callers must not close it.
    return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
}

}  // namespace

std::unique_ptr<DevicePlatform> MakeSystemDevicePlatform(TraceSink*)
{
    return std::make_unique<WinDevicePlatform>();
}

std::unique_ptr<SleepInhibitor> MakeSystemSleepInhibitor(TraceSink& trace)
{
    return std::make_unique<ExecutionStateInhibitor>(trace);
}

bool IsTerminal(std::FILE* stream)
{
    // A console, not merely a character device: the NUL device counts as one for _isatty().
    const HANDLE handle = HandleOf(stream);
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console handle, so redirection to a file or a pipe ends
    // here.
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return false;
    // Input must stop here: the flag tested below is an output mode, and the same bit means
    // something else on an input handle.
    if (stream == stdin)
        return true;
    // The progress line redraws itself with terminal escapes: only a console that takes them counts.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int TerminalColumns(std::FILE* stream)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(HandleOf(stream), &info))
        return 0;
    // Both edges are inclusive: columns 0 to 119 make 120. This is the visible window, which can
    // be narrower than the screen buffer. The 0 above stands for a stream without a console.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

const char* OpenRefusedAdvice()
{
    return "Windows lets only an administrator send commands to a drive: start the program with \"Run as "
           "administrator\" (ovov from a command prompt opened that way).";
}

const char* DeviceOptionHelp()
{
    return "use this drive (E:), skip the search";
}

const char* OpenRefusedHelp()
{
    return "the target's drive exists but may not be opened: run ovov from a\n     command prompt opened with \"Run as "
           "administrator\"";
}

const char* CurrentFolderPrefix()
{
    return ".\\";
}

const char* EventListHelp()
{
    return "ovov.txt beside ovov.exe lists them";
}
