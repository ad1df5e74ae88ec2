// vedarer-ovov.exe: the dialog on Windows.
#include "AppOptions.h"
#include "SimulatedPlatform.h"
#include "SimulatedTransmitter.h"
#include "Clock.h"
#include "StreamTraceSink.h"
#include "SystemServices.h"
#include "TargetSession.h"
#include "Win32Dialog.h"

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

    std::shared_ptr<SimulatedTransmitter> simulated;
    std::unique_ptr<DevicePlatform> platform;
    if (options.simulate) {
        SimConfig config;
        config.timing.enabled = true;
        simulated = std::make_shared<SimulatedTransmitter>(clock, config);
        simulated->Unplug();
        platform = std::make_unique<SimulatedPlatform>(simulated);
    } else {
        platform = MakeSystemDevicePlatform(&trace);
    }
    // The simulated transmitter's flash is no reason to keep the computer awake.
    const std::unique_ptr<SleepInhibitor> inhibitor = MakeSystemSleepInhibitor(trace);
    Win32Dialog dialog(Win32DialogServices{clock, trace, *platform, {}, simulated ? nullptr : inhibitor.get()});
    if (simulated)
        dialog.Logic().PlugInOnceIdle([simulated] { simulated->Plug(); });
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
