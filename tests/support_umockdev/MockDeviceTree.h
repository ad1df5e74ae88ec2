#pragma once

#include "sim/SimulatedTransmitter.h"
#include "tests/support_umockdev/SgIoResponder.h"

#include <umockdev.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A USB mass-storage device to mock: one SCSI device with a disk and a SCSI generic node per
// entry of sgNumbers.
struct MassStorageLayout {
    std::string port;  // "1-2": below the root hub usb1
    std::string vid;  // as sysfs has it: lower-case hexadecimal
    std::string pid;
    std::string serial;
    std::string product;
    std::vector<int> sgNumbers;  // /dev/sg<N>
    // Whether udev has finished with it (its records written) when it is plugged in.
    bool udevDone = true;
};

// The sysfs paths of one mocked device, in the order they were added.
struct MassStorage {
    std::vector<std::string> paths;
    std::vector<std::string> genericPaths;  // scsi_generic devices
    std::vector<std::string> diskPaths;  // block disks
    std::vector<std::string> nodes;  // "/dev/sgN"
    std::vector<std::string> blockNames;  // "sdb"
    std::vector<std::string> udevRecords;  // udev's records of its parts that have a node
};

// A umockdev testbed laid out as the kernel lays out USB mass storage:
//   usb1 (root hub) -> 1-N (usb_device) -> 1-N:1.0 (usb_interface) -> hostH -> targetH:0:0
//   -> H:0:0:L (scsi_device) -> block/sdX and scsi_generic/sgN.
// Only one testbed may exist at a time (it takes over the process's view of /sys and /dev).
class MockDeviceTree {
public:
    MockDeviceTree();
    ~MockDeviceTree();
    MockDeviceTree(const MockDeviceTree&) = delete;
    MockDeviceTree& operator=(const MockDeviceTree&) = delete;

    // Adds the device; udev sends "add" for every part of it.
    MassStorage Plug(const MassStorageLayout& layout);
    // Sends "remove" for its nodes and disks, then removes the whole device, leaves first.
    void Unplug(const MassStorage& device);
    // udev has finished with the device: its parts that have a node count as initialized.
    void FinishUdev(const MassStorage& device);
    // SG_IO on the node is answered by the transmitter (as it is now: a later appearance of the
    // transmitter is another device).
    void Answer(const std::string& node, std::shared_ptr<SimulatedTransmitter> target);
    // The testbed's own folder, removed with it.
    [[nodiscard]] const std::string& RootDir() const { return m_rootDir; }

private:
    void AddNodeFile(const std::string& name, bool block);
    void LinkBlockDevice(const std::string& diskPath, const std::string& majorMinor);
    void Detach(const std::string& node);
    void WriteUdevRecord(const std::string& deviceId);

    UMockdevTestbed* m_testbed;
    std::string m_rootDir;
    std::string m_hub;
    std::set<std::string> m_udevRecords;  // written, removed with the tree
    int m_nextHost = 6;
    int m_nextDisk = 1;  // sdb, sdc, ...
    std::map<std::string, std::unique_ptr<SgIoResponder>> m_responders;
};
