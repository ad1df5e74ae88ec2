// ovov: the transmitter's firmware tools on the command line.
#include "CliOptions.h"
#include "CliRunner.h"
#include "CliOutput.h"
#include "ConsoleControlMap.h"
#include "EventTraceSink.h"
#include "ExitCode.h"
#include "InterruptSignals.h"
#include "SimulatedPlatform.h"
#include "SimulatedTransmitter.h"
#include "StationRunner.h"
#include "StreamTraceSink.h"
#include "SystemServices.h"
#include "TargetSession.h"
#include "VirtualClock.h"

#include <cstdio>
#include <memory>

namespace {

#ifndef OVOV_VERSION
#define OVOV_VERSION "1.4.0"
#endif
// The project's version, as the Windows version resource and the installer carry it.
constexpr const char* kVersion = "ovov (Vedarer Ovov) " OVOV_VERSION;

int Run(const CliOptions& options, bool virtualTime)
{
    if (options.command == "station")
        return RunStation(options, virtualTime);
    // With --json standard output carries only events: lines meant for people go to standard error.
    CliOutput output(Console::ProcessStreams(), options.json, options.quiet);
    EventTraceSink eventTrace(output.Events());
    NullTraceSink noTrace;
    TraceSink& trace = options.trace ? static_cast<TraceSink&>(eventTrace) : noTrace;

    // Tests run the simulation on virtual time, so that nothing in them waits for real.
    SteadyClock steadyClock;
    VirtualClock virtualClock;
    Clock& clock = virtualTime ? static_cast<Clock&>(virtualClock) : steadyClock;

    std::unique_ptr<DevicePlatform> platform;
    if (options.simulate) {
        SimConfig config;
        config.timing.enabled = !virtualTime;
        platform = std::make_unique<SimulatedPlatform>(std::make_shared<SimulatedTransmitter>(clock, config));
    } else {
        platform = MakeSystemDevicePlatform(&trace);
    }

    ConsoleControlMap controls(output.Events(), output.People(), options.yes);
    InterruptSignals signals;
    // Writing a real transmitter keeps the computer from sleeping; the simulated one does not.
    const std::unique_ptr<SleepInhibitor> inhibitor = MakeSystemSleepInhibitor(trace);
    TargetSession session(controls, trace, clock);
    if (!options.simulate)
        session.Guard().SetInhibitor(inhibitor.get());
    controls.AttachSession(&session);
    CliRunner runner(options, *platform, session, controls, output, &signals);
    return runner.Run();
}

}  // namespace

int main(int argc, char** argv)
{
    // Before any thread exists, so that none of them receives these signals: the main thread
    // reads them and decides (an upgrade inside its write window is not stopped at the first one).
    InterruptSignals::BlockInThisProcess();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Undocumented: virtual time for the simulated transmitter, for the tests.
    bool virtualTime = false;
    std::erase_if(arguments, [&](const std::string& arg) {
        return arg == "--virtual-time" && (virtualTime = true);
    });
    const CliParse parse = ParseCommandLine(arguments);
    if (!parse.error.empty()) {
        std::fprintf(stderr, "ovov: %s\nTry 'ovov --help'.\n", parse.error.c_str());
        return kExitUsage;
    }
    if (parse.options.help) {
        std::fputs(UsageText(), stdout);
        return kExitDone;
    }
    if (parse.options.version) {
        std::puts(kVersion);
        return kExitDone;
    }
    // Virtual time only makes sense for the simulation: on a real target it would turn every
    // time limit (the 30 s erase limit among them) into a few fast polls.
    if (virtualTime && !parse.options.simulate) {
        std::fputs("ovov: --virtual-time needs --simulate\nTry 'ovov --help'.\n", stderr);
        return kExitUsage;
    }
    const int status = Run(parse.options, virtualTime);
    // A reader that went away did not stop the operation (SIGPIPE is ignored): say so where it
    // can still be read; the status is the operation's.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        std::fprintf(stderr, "ovov: standard output was closed during the run; the operation went on to its end "
                             "(exit status %d).\n", status);
    return status;
}
