#pragma once

#include "device/ConnectionState.h"
#include "device/DeviceWalk.h"
#include "platform/DeviceEvent.h"
#include "platform/DevicePlatform.h"
#include "session/TargetSession.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OperationScope;

// Finds the boot-mode target, opens it, checks that the boot ROM answers, reads the chip identity
// and keeps the user informed through the session's observer.
//
// Threads: DetectTarget, DetectThreadProc and ConnectNode run in a job on the session's device
// worker (a detection job of their own, or inside an operation's job, like the loader upgrade), so
// detections never overlap each other or an operation. StartDetection, OnReconnect and
// OnDeviceChange are for the user-interface thread: they post jobs and return.
//
// A front end:
//   UdevDevicePlatform platform;                 // or SimulatedPlatform over a SimulatedTransmitter
//   TargetDetector detector(session, platform);
//   auto monitor = platform.CreateMonitor([&](const DeviceEvent& e) { detector.OnDeviceChange(e); });
//   // hook monitor->Fd() to the event loop (or wait with monitor->Wait()), then call monitor->Dispatch()
//   detector.StartDetection();                   // program start
//   ... Re-Connect button: detector.OnReconnect();
class TargetDetector {
public:
    static constexpr int kDefaultAttempts = 10;
    static constexpr int kProbeAttempts = 4;

    // recordPath: where SaveDeviceRecord writes (DefaultDeviceRecordPath() for the real program).
    TargetDetector(TargetSession& session, DevicePlatform& platform, std::string recordPath);
    TargetDetector(TargetSession& session, DevicePlatform& platform);
    // Waits for the session's jobs, some of which may be running this detector.
    ~TargetDetector();
    TargetDetector(const TargetDetector&) = delete;
    TargetDetector& operator=(const TargetDetector&) = delete;

    // The detection: up to maxAttempts discovery attempts 100 ms apart, then the probes. A node
    // found but refused for lack of permission counts as not there yet while attempts are left. On
    // the device worker.
    ConnectionState DetectTarget(int maxAttempts);
    // DetectTarget with 10 attempts; the body of the detection worker.
    void DetectThreadProc();
    // The same states and texts for one given node instead of the walk (the command line's --device).
    // The node's USB port becomes the session's port, so an operation stays with that unit.
    ConnectionState ConnectNode(const std::string& nodePath);
    // Builds the device-ID prefix, walks, and opens the first of the target's nodes (at most 8) that
    // opens. True when the walk found a node, whether or not one opened.
    bool FindTargetDevice(std::string_view productId);

    // User-interface thread. Program start: a detection job.
    void StartDetection();
    // The Re-Connect button: a detection whatever the state; one that arrives while another waits
    // to run is dropped.
    void OnReconnect();
    // A device came or went (the monitor's handler).
    void OnDeviceChange(const DeviceEvent& event);
    // Unless busy: a job that starts a detection when, by its turn, the target is not connected.
    void OnDeviceArrival();
    // While connected: a job that probes, and shows the target as removed when the probe fails.
    // It runs after the job running now, never inside it.
    void OnDeviceRemoval();

    [[nodiscard]] DeviceWalk& Walk() { return m_walk; }
    // True until the end of the first detection run: that run shows no counter.
    [[nodiscard]] bool IsFirstDetection() const { return g_bFirstDetection; }

private:
    using Discovery = std::function<bool()>;
    ConnectionState RunDetection(int maxAttempts, const Discovery& discover);
    ConnectionState ConnectFound(OperationScope& scope);
    ConnectionState ReportNotFound(OperationScope& scope);
    // The node that opened, if one did.
    std::optional<std::string> OpenNodes(const std::vector<std::string>& nodes);
    void ShowStatus(std::string_view text);
    void RequestDetection();
    void ConfirmRemoval();

    TargetSession& m_session;
    DevicePlatform& m_platform;
    std::string m_recordPath;
    DeviceWalk m_walk;

    // Written by detection runs only, which run one at a time on the device worker.
    bool g_bFirstDetection = true;
    std::string m_deniedNode;  // a target node whose open was refused for lack of permission

    std::atomic<bool> m_permissionTold{false};
};

// The text that tells the user how to give themselves access to the target's node.
std::string PermissionNoticeText(std::string_view nodePath);
