#pragma once

#include "device/TargetDetector.h"
#include "recording/RecordingPlatform.h"
#include "session/TargetSession.h"
#include "station/PortPlatform.h"
#include "station/StationContext.h"
#include "station/UnitObserver.h"
#include "station/UnitRecord.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// How a unit ended, for the station.
struct UnitEnd {
    bool ok = false;
    // The ledger could not take a number or keep the unit's end: the station takes no further units.
    bool stationBroken = false;
    // No number could be taken for now and nothing was written: the port waits to be taken again.
    bool postponed = false;
};

// One unit of a station: the transmitter at one USB port, with a session and a device worker of
// its own. Its one job runs what `ovov upgrade` runs (detection, Execute's dispatch, the version
// read afterwards) on a view of the system that holds only its port, takes its serial number
// before the dispatch, and ends with its record in the ledger.
class UnitRun {
public:
    using Ended = std::function<void(const std::string& port, const UnitEnd& end)>;

    // `ended` is called on the unit's device worker as the last thing its job does. A unit
    // `presentAtStart` was plugged in before the station started: an earlier station may have
    // upgraded it already.
    UnitRun(const StationContext& context, std::string port, std::string usbSerial, bool presentAtStart, Ended ended);
    ~UnitRun();  // waits for the job
    UnitRun(const UnitRun&) = delete;
    UnitRun& operator=(const UnitRun&) = delete;

    void Start();
    // Whether stopping now leaves this unit's transmitter as it was (outside its write window).
    [[nodiscard]] bool MayStopNow() const { return m_session.Guard().MayStopNow(); }
    [[nodiscard]] const std::string& Port() const { return m_port; }

private:
    void Work();
    Outcome Upgrade();
    Outcome Connect();
    bool TakeSerial(std::optional<UpgradeRequest::Serial>& serial);
    bool FindsItsWorkDone();
    void Finish(Outcome outcome, Clock::TimePoint started);
    void CheckImageUnchanged();
    void EndRecording(bool ok, int exitStatus);
    [[nodiscard]] DevicePlatform& Devices();

    const StationContext& m_context;
    const std::string m_port;
    const std::string m_usbSerial;
    const bool m_presentAtStart;
    const Ended m_ended;

    PortPlatform m_platform;
    // With the station's recording folder: the recording of this unit's session and the view of
    // its port that makes it.
    std::shared_ptr<Recorder> m_recorder;
    std::unique_ptr<RecordingPlatform> m_recording;
    UnitObserver m_observer;
    std::unique_ptr<SleepInhibitor> m_inhibitor;
    TargetSession m_session;
    TargetDetector m_detector;  // after the session: it waits for the session's jobs

    // The job's own, on the device worker.
    UnitRecord m_record;
    std::optional<SerialTaken> m_serial;
    bool m_stationBroken = false;
    bool m_postponed = false;  // no number could be taken for now
    std::string m_postponedWhy;
    bool m_alreadyDone = false;
};
