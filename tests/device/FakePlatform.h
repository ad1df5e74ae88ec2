/*
 * Stands in for the real device platform with a tree kept in memory. AddUsb appends the linked
 * nodes of one device to a flat list, and Scan builds a tree from that list as it is at the time.
 * Opening a path runs the result scripted for it, or fails with ENOENT if there is none. Scans are
 * counted and opened paths recorded, so that tests can check them.
 */
#pragma once

#include "platform/DevicePlatform.h"

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A device tree put together by a test, with scripted results for opening nodes.
class FakePlatform final : public DevicePlatform {
public:
    // A USB device on `port` with one interface holding SCSI generic nodes; returns its key.
    std::string AddUsb(const std::string& port, const std::string& vid, const std::string& pid,
                       const std::vector<std::string>& sgNodes, const std::string& product = {},
                       const std::string& parentKey = {})
    {
        DeviceNode usb;
        // Port 1-1.2 below a hub at /sys/devices/pci/usb1/1-1 gets the key
        // /sys/devices/pci/usb1/1-1/1-1.2.
        usb.key = (parentKey.empty() ? std::string("/sys/devices/pci/usb1") : parentKey) + "/" + port;
        usb.parentKey = parentKey;
        usb.subsystem = "usb";
        usb.devType = "usb_device";
        usb.name = port;
        usb.serial = "S" + port;
        usb.instanceId = UsbInstanceId(vid, pid, usb.serial);
        usb.friendlyName = product;
        nodes.push_back(usb);
        DeviceNode disk;  // a SCSI device below the interface, as the kernel has it
        disk.name = "6:0:0:0";
        disk.key = usb.key + "/" + port + ":1.0/host6/target6:0:0/6:0:0:0";
        disk.parentKey = usb.key;
        // Below the USB device the key serves as instance id. It does not start with "USB", so the
        // walk lets these nodes inherit the match of their device.
        disk.instanceId = disk.key;
        disk.subsystem = "scsi";
        disk.devType = "scsi_device";
        nodes.push_back(disk);
        for (const std::string& path : sgNodes) {
            DeviceNode sg;
            sg.name = path.substr(path.rfind('/') + 1);
            sg.key = disk.key + "/scsi_generic/" + sg.name;
            sg.parentKey = disk.key;
            sg.instanceId = sg.key;
            sg.subsystem = "scsi_generic";
            sg.devNode = path;
            nodes.push_back(sg);
        }
        return usb.key;
    }

    DeviceTree Scan() override
    {
        ++scans;
        return DeviceTree(nodes);
    }
    DeviceHandle OpenNode(const std::string& nodePath) override
    {
        // Recorded before the lookup, so attempts that fail are listed too.
        opened.push_back(nodePath);
        if (const auto found = openers.find(nodePath); found != openers.end())
            return found->second();
        errno = ENOENT;
        return nullptr;
    }
    std::unique_ptr<DeviceMonitor> CreateMonitor(DeviceMonitor::Handler) override { return nullptr; }

    // Opening the node fails with this errno.
    void FailOpen(const std::string& nodePath, int error)
    {
        // errno is set when the node is opened, not when the failure is scripted, so calls in
        // between cannot overwrite it.
        openers[nodePath] = [error] {
            errno = error;
            return DeviceHandle{};
        };
    }

    std::vector<DeviceNode> nodes;
    std::map<std::string, std::function<DeviceHandle()>> openers;
    std::vector<std::string> opened;
    int scans = 0;
};
