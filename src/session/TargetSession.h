#pragma once

#include "boot/BootTransport.h"
#include "boot/TraceSink.h"
#include "session/Clock.h"
#include "session/DeviceWorker.h"
#include "session/InterruptionGuard.h"
#include "session/OperationObserver.h"
#include "session/OperationReport.h"
#include "session/Outcome.h"
#include "session/ShownTexts.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The files an operation works on, copied when it starts: the dialog may change its own copy
// (the periodic refresh clears a vanished file) while the operation runs.
struct FilePaths {
    std::string codePath;
    std::string codeName;
    std::string dataPath;
    std::string dataName;
    // The flash loader is taken from the current folder; the command line may name another file.
    std::string loaderPath = "./Zarn_TTL.zarn";
};

// The state shared by the dialog (or the command line) and the operations. Every command to the
// transmitter is sent from a job on the session's device worker; the members an operation uses
// belong to that worker while a job runs, and the user-interface thread leaves them alone then
// (it sees the results through the observer). The flags are atomics; the device table and the
// file paths are behind a lock.
class TargetSession {
public:
    TargetSession(OperationObserver& observer, TraceSink& trace, Clock& clock);
    ~TargetSession();  // drops the jobs that have not started and waits for the running one
    TargetSession(const TargetSession&) = delete;
    TargetSession& operator=(const TargetSession&) = delete;

    // Whoever started the operations: what they tell goes there, through the texts the session
    // keeps for the operation's result.
    [[nodiscard]] OperationObserver& Observer() const { return m_shown; }
    // The messages the running (or last) operation has shown, kept as they went to the front end.
    [[nodiscard]] ShownTexts& Shown() const { return m_shown; }
    [[nodiscard]] TraceSink& Trace() const { return m_trace; }
    [[nodiscard]] Clock& Time() const { return m_clock; }
    // Whether stopping now would leave the transmitter half-written.
    [[nodiscard]] InterruptionGuard& Guard() { return m_guard; }
    [[nodiscard]] const InterruptionGuard& Guard() const { return m_guard; }

    // Entry 0 of the device table: the handle every command is sent on.
    [[nodiscard]] DeviceHandle Device() const;
    [[nodiscard]] DeviceHandle DeviceAt(std::size_t index) const;
    void SetDeviceAt(std::size_t index, DeviceHandle handle);
    // Drops every handle of the table (their nodes close once no operation holds them).
    void ClearDevices();

    [[nodiscard]] FilePaths CopyPaths() const;
    void SetCodeFile(std::string path, std::string name);
    void SetDataFile(std::string path, std::string name);
    void SetLoaderFile(std::string path);

    // Locks or frees what starts or feeds an operation (the observer's inputs), the fields its plan
    // is taken from included (those come back as they were).
    void EnableOperationControls(bool enable);

    // The device worker: one job at a time, each a whole operation, so that no command of anyone
    // else falls between the commands of an operation. PostJob returns at once (false when a job
    // with the same key already waits, which this one would only repeat); RunJob waits for the job
    // to end (in place when called from a job).
    bool PostJob(DeviceWorker::Job job, std::string_view key = {});
    bool RunJob(const DeviceWorker::Job& job);
    // Waits until no job waits or runs (the command line, tests). Never from a job.
    void WaitForJobs();
    [[nodiscard]] bool HasPendingJobs() const;
    [[nodiscard]] bool IsJobWaiting(std::string_view key) const;
    [[nodiscard]] bool OnDeviceWorker() const;
    // Drops the jobs that have not started and ends the worker once the running job ends; later
    // jobs are refused. A closing front end calls it before what the jobs use goes away.
    void StopJobs();

    static constexpr std::size_t kDeviceSlots = 32;
    static constexpr std::size_t kDrivePathSlots = 8;

    std::string m_strDeviceId;  // "USB\VID_0416&PID_B190"
    // Where the transmitter the last detection opened is plugged in: its USB device's port path
    // (on Windows, the device's instance path); empty when no detection opened one.
    std::string m_strPort;
    // While set, detections take a transmitter on this port only: the operation running now is
    // bound to the unit it started with. Device worker only, like m_strPort.
    std::string m_strBoundPort;
    std::array<std::string, kDrivePathSlots> m_strDrivePath;  // SCSI generic nodes of the target
    std::string m_hRegKey;  // path of the device record once written
    std::uint32_t m_seriesNumber = 0;
    std::int32_t m_seriesOffset = 0;
    std::int32_t m_dataStartAddr = 0;
    std::string m_strNumberText;
    std::string m_strScratch;
    std::string m_strStatus;
    std::string m_strNumber;  // data-exchange copy of the serial-number field
    std::string m_strOffset;  // data-exchange copy of the serial-offset field
    std::string m_szModulePath;  // user-interface thread
    std::array<std::uint8_t, 8> m_reply{};
    std::atomic<bool> m_bNeedReboot{false};
    std::atomic<std::int32_t> m_nCodeFileSize{0};  // set by the front end, read by the Execute job
    std::string m_strShownCodeName;
    std::int32_t m_nShownCodeSize = 0;
    std::string m_strShownCodeDate;
    std::string m_strShownDataName;
    std::int32_t m_nShownDataSize = 0;
    std::string m_strShownDataDate;
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bBusy{false};
    // Set by the identity rewrite when it refuses the upgrade; the sequence skips the code image
    // while it is set. One per session: transmitters upgraded side by side must not see each
    // other's refusals.
    std::atomic<bool> g_bUpgradeRefused{false};
    std::string m_strSavedOffset;
    std::string m_strSavedNumber;
    std::string m_strFlashSize;
    // What the chip answered at its last connection, as the trace shows them ("5a", "31"); empty
    // when it did not answer.
    std::string m_strCompanyId;
    std::string m_strChipId;
    // How the last operation ended.
    std::atomic<Outcome> m_outcome{Outcome::None};
    // Operations running inside each other on the worker (the upgrade sequence runs the identity
    // rewrite and the flash phases): only the outermost one sets and clears m_bBusy.
    int m_nOperationDepth = 0;
    // What it has to tell beyond that (warnings, what it wrote); it locks itself.
    OperationReport m_report;

private:
    OperationObserver& m_observer;
    mutable ShownTexts m_shown;  // between the operations and m_observer
    TraceSink& m_trace;
    Clock& m_clock;

    mutable std::mutex m_deviceLock;
    std::array<DeviceHandle, kDeviceSlots> m_hDevice;

    mutable std::mutex m_pathLock;
    FilePaths m_paths;

    InterruptionGuard m_guard;
    DeviceWorker m_worker;  // last: it stops first, while everything its jobs use still exists
};

// The program's exit status; nothing sets another value than the initial one. Atomic: operations
// of several sessions may set it at once.
extern std::atomic<int> g_nExitCode;
