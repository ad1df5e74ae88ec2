/*
 * Assembles one run on a transmitter, lets CliRunner carry it out and settles the exit status. The
 * clock is chosen first, then the platform (replayed, simulated or the system's), which a
 * recording may wrap; observer and session are built on top. These objects hold references and
 * pointers to one another, so the order of their declarations matters: locals are destroyed in
 * reverse, and what is used must be declared before its user. After the run the recorder gets the
 * status, and a replay that differed may replace it.
 */
#include "cli/TransmitterCommand.h"

#include "cli/CliOutput.h"
#include "cli/CliRecording.h"
#include "cli/CliRunner.h"
#include "cli/ConsoleObserver.h"
#include "cli/EventTraceSink.h"
#include "cli/ExitCode.h"
#include "cli/LastRecording.h"
#include "cli/TerminalText.h"
#include "platform/InterruptSignals.h"
#include "platform/SystemServices.h"
#include "recording/RecordingFile.h"
#include "recording/RecordingPlatform.h"
#include "recording/ReplayPlatform.h"
#include "session/StreamTraceSink.h"
#include "session/TargetSession.h"
#include "session/VirtualClock.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"

#include <memory>
#include <optional>

int RunTransmitterCommand(const CommandCall& call)
{
    const CliOptions& options = call.options;
    const bool virtualTime = call.virtualTime;
    // With --json standard output carries only events: lines meant for people go to standard error.
    CliOutput output(Console::ProcessStreams(), options.json, options.quiet);
    EventTraceSink eventTrace(output.Events());
    NullTraceSink noTrace;
    // The two sinks have different types, so one is cast to the common base for the conditional to
    // compile; the clock below needs the same.
    TraceSink& trace = options.trace ? static_cast<TraceSink&>(eventTrace) : noTrace;

    // Tests run the simulation on virtual time, so that nothing in them waits for real; a replay
    // runs on it too, moved on by each command's recorded time.
    SteadyClock steadyClock;
    VirtualClock virtualClock;
    const bool replaying = !options.replay.empty();
    Clock& clock = virtualTime || replaying ? static_cast<Clock&>(virtualClock) : steadyClock;

    std::unique_ptr<DevicePlatform> platform;
    // Points at the object `platform` owns, so that Finish can be called on it after the run; null
    // when nothing is replayed.
    ReplayPlatform* replay = nullptr;
    // A replay comes first: with --simulate given as well, the recording is what runs.
    if (replaying) {
        std::string error;
        std::optional<Recording> recording = ReadRecordingFile(options.replay, error);
        if (!recording) {
            output.People().Line(Console::Stream::Err,
                                 "ovov: " + TerminalText(options.replay) + ": " + TerminalText(error));
            return kExitUsage;
        }
        auto replayed = std::make_unique<ReplayPlatform>(std::move(*recording), &virtualClock);
        // Taken before the move, which leaves `replayed` empty.
        replay = replayed.get();
        platform = std::move(replayed);
    } else if (options.simulate) {
        SimConfig config;
        // On virtual time the simulation's own timing is switched off.
        config.timing.enabled = !virtualTime;
        platform = std::make_unique<SimulatedPlatform>(std::make_shared<SimulatedTransmitter>(clock, config));
    } else {
        platform = MakeSystemDevicePlatform(&trace);
    }
    std::shared_ptr<Recorder> recorder;
    std::unique_ptr<RecordingPlatform> recording;
    if (!options.record.empty()) {
        std::string error;
        // It gets the clock the session runs on, so that both agree on the time, virtual or real.
        // A recorder that cannot be created ends the command before any session exists.
        recorder = Recorder::Create(options.record, CliRecordingHeader(kOvovVersion, call.arguments), clock, error);
        if (!recorder) {
            output.People().Line(Console::Stream::Err,
                                 "ovov: " + TerminalText(options.record) + ": " + TerminalText(error));
            return kExitUsage;
        }
        recording = std::make_unique<RecordingPlatform>(*platform, recorder);
        // Where `ovov bug-report` finds it.
        RememberLastRecording(options.record);
    }
    // From here on only `devices` is used; going to `platform` directly would bypass the
    // recording.
    DevicePlatform& devices = recording ? static_cast<DevicePlatform&>(*recording) : *platform;

    ConsoleObserver observer(output.Events(), output.People(), options.yes);
    InterruptSignals signals;
    // Writing a real transmitter keeps the computer from sleeping; the simulated one does not.
    const std::unique_ptr<SleepInhibitor> inhibitor = MakeSystemSleepInhibitor(trace);
    TargetSession session(observer, trace, clock);
    // The guard gets a bare pointer, so the inhibitor is declared before the session and outlives
    // it.
    if (!options.simulate && !replaying)
        session.Guard().SetInhibitor(inhibitor.get());
    // The session takes the observer in its constructor, so the observer can learn of the session
    // only afterwards.
    observer.AttachSession(&session);
    int status = kExitDone;
    {
        // The block ends the runner's life before the recording is closed and the replay is
        // checked.
        CliRunner runner(options, devices, session, observer, output, &signals);
        status = runner.Run();
    }
    if (recorder)
        recorder->End(status, observer.LastMessage());
    if (replay) {
        // A difference overrides the runner's status; a recording made in the same run has already
        // been given that status.
        if (const std::optional<std::string> difference = replay->Finish()) {
            output.People().Line(Console::Stream::Err, "ovov: the replay stopped: " + TerminalText(*difference));
            return kExitNoTarget;
        }
    }
    return status;
}
