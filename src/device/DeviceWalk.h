#pragma once

#include "boot/TraceSink.h"
#include "platform/DevicePlatform.h"
#include "platform/DeviceTree.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Which command nodes (SCSI generic nodes; drives on Windows) belong to the target: walks every USB
// device and the devices below it, and collects the nodes reached below a USB device whose instance
// ID begins with the target's prefix. One object holds the state of its walks; two walks on one object must not overlap
// (the detector runs them under the session's device claim).
class DeviceWalk {
public:
    // Instance IDs are compared on this many characters: "USB\VID_0416&PID_B190".
    static constexpr std::size_t kDeviceIdLength = 21;
    static constexpr std::size_t kMaxLabelLength = 199;

    DeviceWalk(DevicePlatform& platform, TraceSink& trace);

    // One complete walk for the device-ID prefix; appends to g_driveLetters (emptied by the caller).
    int FindDeviceDrives(std::string_view deviceId);
    // The USB port (the USB device's key: its sysfs path, on Windows its instance path) that a node
    // the last walk found lies below; empty when that walk did not see the node.
    [[nodiscard]] std::string PortOf(const std::string& nodePath) const;
    // The same from a scan of its own, for a node named by the user (no walk, no trace lines).
    [[nodiscard]] std::string ScanPortOf(const std::string& nodePath);
    // Walks one node and the children that are not USB devices themselves.
    void WalkDeviceTree(const DeviceNode& node, std::vector<std::string>& list);
    // The work at one node: its instance ID updates the match; a matching command node is added.
    void CollectDriveLetters(const DeviceNode& node, std::vector<std::string>& list);
    // Follows the last USB-level node: IDs that do not begin with "USB\VID" leave the flag alone.
    void MatchDeviceId(std::string_view instanceId);
    // Walks one USB device and names it: "<name>" or "<name> - Drive (sg1,sg2)" with every node
    // collected so far in this walk.
    std::string BuildDeviceLabel(const DeviceNode& device);

    // The state of the walk. The names are those of the system's process-wide flags; they live here
    // so that walks of different objects cannot race.
    std::vector<std::string> g_driveLetters;  // node paths found, in the order found
    bool g_bDeviceMatched = false;
    std::vector<DeviceNode> g_removableDevices;  // the USB devices of the running walk

private:
    [[nodiscard]] bool IsRemovableDevice(const DeviceNode& node) const;

    DevicePlatform& m_platform;
    TraceSink& m_trace;
    std::string m_deviceId;
    DeviceTree m_tree;  // the scan of the running walk
    std::map<std::string, std::string> m_nodePorts;  // command node -> USB port, of the last walk
};

// The USB port of every command node in `tree`: the key of the USB device it lies below.
std::map<std::string, std::string> CommandNodePorts(const DeviceTree& tree);

// Case-insensitive comparison of at most `count` characters, as C's strnicmp: a shorter text
// compares with its end.
bool EqualsIgnoreCase(std::string_view left, std::string_view right, std::size_t count);
