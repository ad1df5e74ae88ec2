#pragma once

#include "BootTransport.h"
#include "Clock.h"
#include "ControlMap.h"
#include "Outcome.h"
#include "TraceSink.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

// The state shared by the dialog (or the command line) and the operations running on workers.
// Plain members belong to the user-interface thread unless a comment says otherwise; the flags are
// atomics; the device table and the file paths are behind a lock.
class TargetSession {
public:
    TargetSession(ControlMap& controls, TraceSink& trace, Clock& clock);
    ~TargetSession();  // waits for every worker: no worker outlives the session
    TargetSession(const TargetSession&) = delete;
    TargetSession& operator=(const TargetSession&) = delete;

    [[nodiscard]] ControlMap& Controls() const { return m_controls; }
    [[nodiscard]] TraceSink& Trace() const { return m_trace; }
    [[nodiscard]] Clock& Time() const { return m_clock; }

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

    // Locks or frees the controls that start or feed an operation. Execute and Exit stay as they are.
    void EnableOperationControls(bool enable);

    // The device serves one operation at a time: an operation holds the claim from its first
    // command to its last, so that no command of another thread falls in between (a timed version
    // read would move the device's current address under a running erase). Re-entrant, because an
    // operation may run another one inside it.
    using DeviceClaim = std::unique_lock<std::recursive_mutex>;
    [[nodiscard]] DeviceClaim ClaimDevice();
    // Empty (owns_lock() false) when another thread holds the device: the caller skips its work.
    [[nodiscard]] DeviceClaim TryClaimDevice();

    // Runs work on a thread of its own; the session keeps the thread and joins it at the end.
    void StartWorker(std::function<void()> work);
    // Waits until every worker started so far has ended (the command line, tests).
    void WaitForWorkers();
    // Whether a worker has not ended yet (a closing dialog ends the process rather than wait).
    [[nodiscard]] bool HasRunningWorkers();

    static constexpr std::size_t kDeviceSlots = 32;
    static constexpr std::size_t kDrivePathSlots = 8;

    std::string m_strDeviceId;                            // "USB\VID_0416&PID_B190"
    std::array<std::string, kDrivePathSlots> m_strDrivePath;  // SCSI generic nodes of the target
    std::string m_hRegKey;                                // path of the device record once written
    std::uint32_t m_seriesNumber = 0;
    std::int32_t m_seriesOffset = 0;
    std::int32_t m_dataStartAddr = 0;
    std::string m_strNumberText;
    std::string m_strScratch;
    std::string m_strStatus;
    std::string m_strNumber;   // data-exchange copy of edit 1006
    std::string m_strOffset;   // data-exchange copy of edit 1007
    std::string m_szModulePath;
    std::array<std::uint8_t, 8> m_reply{};
    std::atomic<bool> m_bNeedReboot{false};
    std::int32_t m_nCodeFileSize = 0;
    std::string m_strShownCodeName;
    std::int32_t m_nShownCodeSize = 0;
    std::string m_strShownCodeDate;
    std::string m_strShownDataName;
    std::int32_t m_nShownDataSize = 0;
    std::string m_strShownDataDate;
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bBusy{false};
    std::string m_strSavedOffset;
    std::string m_strSavedNumber;
    std::string m_strFlashSize;
    // How the last operation ended.
    std::atomic<Outcome> m_outcome{Outcome::None};

private:
    ControlMap& m_controls;
    TraceSink& m_trace;
    Clock& m_clock;

    std::recursive_mutex m_claimLock;
    mutable std::mutex m_deviceLock;
    std::array<DeviceHandle, kDeviceSlots> m_hDevice;

    mutable std::mutex m_pathLock;
    FilePaths m_paths;

    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void JoinEndedWorkers();  // called with m_workerLock held

    std::mutex m_workerLock;
    std::vector<Worker> m_workers;
};

// The program's exit status; nothing sets another value than the initial one.
extern int g_nExitCode;
