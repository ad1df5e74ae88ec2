// ovov: the transmitter's firmware tools on the command line.
#include "CliOptions.h"
#include "CliRecording.h"
#include "CliRunner.h"
#include "CliOutput.h"
#include "ConsoleObserver.h"
#include "EventTraceSink.h"
#include "ExitCode.h"
#include "InterruptSignals.h"
#include "RecordingFile.h"
#include "RecordingPlatform.h"
#include "ReplayPlatform.h"
#include "SimulatedPlatform.h"
#include "SimulatedTransmitter.h"
#include "StationRunner.h"
#include "StreamTraceSink.h"
#include "SystemServices.h"
#include "TargetSession.h"
#include "VirtualClock.h"

#include "TerminalText.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr const char* kVersion = kOvovVersion;

int Run(const CliOptions& options, const std::vector<std::string>& arguments, bool virtualTime)
{
    if (options.command == "station")
        return RunStation(options, virtualTime);
    if (options.command == "recording")
        return ShowRecording(options.recordingFile);
    // With --json standard output carries only events: lines meant for people go to standard error.
    CliOutput output(Console::ProcessStreams(), options.json, options.quiet);
    EventTraceSink eventTrace(output.Events());
    NullTraceSink noTrace;
    TraceSink& trace = options.trace ? static_cast<TraceSink&>(eventTrace) : noTrace;

    // Tests run the simulation on virtual time, so that nothing in them waits for real; a replay
    // runs on it too, moved on by each command's recorded time.
    SteadyClock steadyClock;
    VirtualClock virtualClock;
    const bool replaying = !options.replay.empty();
    Clock& clock = virtualTime || replaying ? static_cast<Clock&>(virtualClock) : steadyClock;

    std::unique_ptr<DevicePlatform> platform;
    ReplayPlatform* replay = nullptr;
    if (replaying) {
        std::string error;
        std::optional<Recording> recording = ReadRecordingFile(options.replay, error);
        if (!recording) {
            output.People().Line(Console::Stream::Err, "ovov: " + TerminalText(options.replay) + ": " + TerminalText(error));
            return kExitUsage;
        }
        auto replayed = std::make_unique<ReplayPlatform>(std::move(*recording), &virtualClock);
        replay = replayed.get();
        platform = std::move(replayed);
    } else if (options.simulate) {
        SimConfig config;
        config.timing.enabled = !virtualTime;
        platform = std::make_unique<SimulatedPlatform>(std::make_shared<SimulatedTransmitter>(clock, config));
    } else {
        platform = MakeSystemDevicePlatform(&trace);
    }
    std::shared_ptr<Recorder> recorder;
    std::unique_ptr<RecordingPlatform> recording;
    if (!options.record.empty()) {
        std::string error;
        recorder = Recorder::Create(options.record, CliRecordingHeader(kVersion, arguments), clock, error);
        if (!recorder) {
            output.People().Line(Console::Stream::Err, "ovov: " + TerminalText(options.record) + ": " + TerminalText(error));
            return kExitUsage;
        }
        recording = std::make_unique<RecordingPlatform>(*platform, recorder);
    }
    DevicePlatform& devices = recording ? static_cast<DevicePlatform&>(*recording) : *platform;

    ConsoleObserver observer(output.Events(), output.People(), options.yes);
    InterruptSignals signals;
    // Writing a real transmitter keeps the computer from sleeping; the simulated one does not.
    const std::unique_ptr<SleepInhibitor> inhibitor = MakeSystemSleepInhibitor(trace);
    TargetSession session(observer, trace, clock);
    if (!options.simulate && !replaying)
        session.Guard().SetInhibitor(inhibitor.get());
    observer.AttachSession(&session);
    int status = kExitDone;
    {
        CliRunner runner(options, devices, session, observer, output, &signals);
        status = runner.Run();
    }
    if (recorder)
        recorder->End(status, observer.LastMessage());
    if (replay) {
        if (const std::optional<std::string> difference = replay->Finish()) {
            output.People().Line(Console::Stream::Err, "ovov: the replay stopped: " + TerminalText(*difference));
            return kExitNoTarget;
        }
    }
    return status;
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
    CliParse parse = ParseCommandLine(arguments);
    // A replay without a command runs the recorded one.
    if (parse.error.empty() && parse.options.command.empty() && !parse.options.replay.empty() &&
        !parse.options.help && !parse.options.version) {
        std::string error;
        const std::optional<std::vector<std::string>> recorded =
            RecordedCommandLine(parse.options.replay, arguments, error);
        if (!recorded) {
            std::fprintf(stderr, "ovov: %s: %s\n", TerminalText(parse.options.replay).c_str(), TerminalText(error).c_str());
            return kExitUsage;
        }
        arguments = *recorded;
        parse = ParseCommandLine(arguments);
        if (parse.error.empty() && parse.options.command.empty())
            parse.error = "the recording names no command to replay: give one";
    }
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
    const int status = Run(parse.options, arguments, virtualTime);
    // A reader that went away did not stop the operation (SIGPIPE is ignored): say so where it
    // can still be read; the status is the operation's.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        std::fprintf(stderr, "ovov: standard output was closed during the run; the operation went on to its end "
                             "(exit status %d).\n", status);
    return status;
}
