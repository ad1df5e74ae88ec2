#pragma once

#include "platform/DevicePlatform.h"
#include "sim/SimulatedTransmitter.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The simulated transmitter seen as a Linux system would show it: while it is on the bus, a USB
// device 0416:B190 with one SCSI generic node. More transmitters can stand beside it, each on a
// port of its own (a production line), and other USB devices after them. Its monitor reports a
// node as removed and added when a transmitter leaves and comes back (unplug, Execute, the
// loader's restart), whichever way that happened.
class SimulatedPlatform final : public DevicePlatform {
public:
    static constexpr const char* kTargetNode = "/dev/sg-sim0";
    static constexpr const char* kTargetSerial = "SIM0001";

    // Another USB device: its nodes open, but nothing on them answers boot-ROM commands.
    struct OtherDevice {
        std::string vendorId = "0781";
        std::string productId = "5567";
        std::string serial;
        std::string product = "Memory Stick";
        std::vector<std::string> nodes;  // "/dev/sgN"
    };

    // A node as the monitor compares them: the identity changes when the device comes back.
    struct PresentNode {
        std::string identity;
        DeviceEvent event;
    };

    explicit SimulatedPlatform(std::shared_ptr<SimulatedTransmitter> target);

    // Another transmitter on the next port: the k-th (from 0) has port 1-(k+1), node
    // /dev/sg-sim<k> and serial SIM<k+1>, four digits; the first is the one given to the
    // constructor. Plug and unplug it through the transmitter itself. Returns its node.
    std::string AddTarget(std::shared_ptr<SimulatedTransmitter> target);
    // The USB device path of the k-th transmitter's port, as a scan shows it.
    [[nodiscard]] static std::string TargetPort(std::size_t index);

    [[nodiscard]] DeviceTree Scan() override;
    [[nodiscard]] DeviceHandle OpenNode(const std::string& nodePath) override;
    // Its Fd() (Wait() on Windows) is a timer that fires every 100 ms of real time, so that a front
    // end's Dispatch() notices changes the transmitter made by itself; tests call Dispatch() directly.
    [[nodiscard]] std::unique_ptr<DeviceMonitor> CreateMonitor(DeviceMonitor::Handler handler) override;

    void AddOtherDevice(OtherDevice device);
    void RemoveOtherDevice(const std::string& serial);
    // Opening this node fails with this errno (EACCES: the udev rule is missing); 0 clears it.
    void SetOpenError(const std::string& nodePath, int error);
    // The transmitters' nodes open, but they answer no command.
    void SetTargetSilent(bool silent);

    [[nodiscard]] std::vector<PresentNode> PresentNodes();
    [[nodiscard]] const std::shared_ptr<SimulatedTransmitter>& Target() const { return m_target; }

private:
    [[nodiscard]] std::vector<std::shared_ptr<SimulatedTransmitter>> Targets();
    [[nodiscard]] std::shared_ptr<SimulatedTransmitter> TargetAt(const std::string& nodePath);

    std::shared_ptr<SimulatedTransmitter> m_target;
    std::mutex m_lock;
    std::vector<std::shared_ptr<SimulatedTransmitter>> m_targets;  // the first one included
    std::vector<OtherDevice> m_others;
    std::map<std::string, int> m_openErrors;
    bool m_targetSilent = false;
};
