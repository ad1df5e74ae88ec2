/*
 * Provides the common set-up for device detection tests: a session on virtual time, recorders for
 * dialog and trace, and a detector created on first use. Commands go to a simulated transmitter,
 * whose record the helpers read back. The order of the members matters, because later ones are
 * built from earlier ones.
 */
#pragma once

#include "device/TargetDetector.h"
#include "dialog/ControlIds.h"
#include "dialog/DialogObserver.h"
#include "session/TargetSession.h"
#include "session/VirtualClock.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"
#include "tests/device/FakePlatform.h"
#include "tests/support/JobBlocker.h"
#include "tests/support/RecordingControlMap.h"
#include "tests/support/RecordingTraceSink.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A folder of its own for one test, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::path(testing::TempDir()) / "ovov-device-XXXXXX").string();
        // mkdtemp replaces the trailing X characters in place, so it needs a writable buffer. If
        // it fails, the path stays empty and the destructor removes nothing.
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A session on virtual time with a recording dialog, the simulated transmitter behind the
// simulated platform, and a detector over either that platform or a scripted one.
struct DetectorRig {
    DetectorRig() = default;
    // Runs before any member is destroyed, so no job still uses the detector or the recorders when
    // they go.
    ~DetectorRig() { session.WaitForJobs(); }

    TargetDetector& Detector(DevicePlatform& on)
    {
        // The first call decides the platform; later calls return the same detector and ignore
        // their argument.
        if (!detector)
            detector.emplace(session, on, RecordPath());
        return *detector;
    }
    TargetDetector& Detector() { return Detector(platform); }
    [[nodiscard]] std::string RecordPath() const { return (folder.Path() / "Ferrocopy" / "device.ini").string(); }

    [[nodiscard]] std::vector<std::string> Statuses() const { return controls.TextsOf(ctl::kStatus); }
    [[nodiscard]] int TraceCount(const std::string& line) const
    {
        const auto lines = trace.Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    [[nodiscard]] std::vector<std::uint8_t> SubCommands() const
    {
        std::vector<std::uint8_t> subs;
        for (const auto& seen : target->SeenCommands())
            subs.push_back(seen.SubCommand());
        return subs;
    }
    // Lets the previous runs be forgotten: only what follows is recorded.
    void Forget()
    {
        controls.ClearEvents();
        trace.Clear();
        clock.ClearSleeps();
        target->ClearSeenCommands();
    }

    TempFolder folder;
    VirtualClock clock;
    RecordingControlMap controls;
    DialogObserver observer{controls};
    RecordingTraceSink trace;
    std::shared_ptr<SimulatedTransmitter> target = std::make_shared<SimulatedTransmitter>(clock);
    SimulatedPlatform platform{target};
    FakePlatform scripted;
    TargetSession session{observer, trace, clock};
    // Declared last, so it is destroyed before the session it works on.
    std::optional<TargetDetector> detector;
};
