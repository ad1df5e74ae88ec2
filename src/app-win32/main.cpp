// vedarer-ovov.exe: the dialog on Windows.
#include "app-win32/Win32Dialog.h"
#include "dialog/AppOptions.h"
#include "dialog/DialogTarget.h"
#include "session/Clock.h"
#include "session/StreamTraceSink.h"
#include "session/TargetSession.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A windowed program has no standard output of its own: when none was handed to it (a command
// prompt started it), the text goes to the console of the program that started it.
void UseParentConsoleForOutput()
{
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output != nullptr && output != INVALID_HANDLE_VALUE)
        return;
    if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
}

[[noreturn]] void EndProcessNow()
{
    std::fflush(nullptr);
    std::_Exit(g_nExitCode);
}

// COM for the pictures' decoder, on this thread, for as long as the dialog runs.
class ComApartment {
public:
    ComApartment() : m_ok(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment()
    {
        if (m_ok)
            ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_ok;
};

int RunDialog(const AppOptions& options)
{
    ComApartment com;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);

    SteadyClock clock;
    // Diagnostic lines only when asked for.
    StreamTraceSink standardOutput(stdout);
    NullTraceSink silent;
    TraceSink& trace = options.trace ? static_cast<TraceSink&>(standardOutput) : silent;

    DialogTarget target(options.simulate, clock, trace, options.record);
    Win32Dialog dialog(Win32DialogServices{clock, trace, target.Platform(), {}, target.Inhibitor()});
    target.ArriveIn(dialog.Logic());
    dialog.DoModal();
    dialog.Logic().StopServingWorkers();
    // A job may still be running (an erase waits up to 30 s): the program ends without waiting.
    if (dialog.Logic().Session().HasPendingJobs())
        EndProcessNow();
    return g_nExitCode;
}

}  // namespace

int main(int argc, char** argv)
{
    UseParentConsoleForOutput();
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    const AppOptions options = ParseAppOptions(arguments);
    if (const std::optional<int> status = AnswerWithoutDialog(options))
        return *status;
    return RunDialog(options);
}
