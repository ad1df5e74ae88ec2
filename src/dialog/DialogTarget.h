#pragma once

#include "platform/DevicePlatform.h"
#include "session/SleepInhibitor.h"

#include <memory>
#include <string>

class Clock;
class Recorder;
class RecordingPlatform;
class DialogLogic;
class SimulatedTransmitter;
class TraceSink;

// Where the dialog program finds its transmitter, by its command line: the system's, with the
// system's hold on sleep while the flash is written; or with --simulate one simulated transmitter,
// plugged in once the dialog is up, and nothing held (its flash is no reason to keep the computer
// awake). With a recording path, every session is recorded there; a recording that cannot be made
// is said on standard error and the dialog runs without.
class DialogTarget {
public:
    DialogTarget(bool simulate, Clock& clock, TraceSink& trace, const std::string& recordPath = {});
    ~DialogTarget();
    DialogTarget(const DialogTarget&) = delete;
    DialogTarget& operator=(const DialogTarget&) = delete;

    [[nodiscard]] DevicePlatform& Platform();
    // None with the simulated transmitter.
    [[nodiscard]] SleepInhibitor* Inhibitor() { return m_inhibitor.get(); }
    // The simulated transmitter arrives once the dialog is up; the system's come as they are plugged.
    void ArriveIn(DialogLogic& logic);

private:
    std::shared_ptr<SimulatedTransmitter> m_simulated;
    std::unique_ptr<DevicePlatform> m_platform;
    std::unique_ptr<SleepInhibitor> m_inhibitor;
    std::shared_ptr<Recorder> m_recorder;
    std::unique_ptr<RecordingPlatform> m_recording;
};
