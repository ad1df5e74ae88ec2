#pragma once

#include <libudev.h>

#include <memory>
#include <string>

// Owners of libudev objects: each releases its reference once.
template <typename T, T* (*Unref)(T*)>
struct UdevUnref {
    void operator()(T* object) const { Unref(object); }
};

using UdevPtr = std::unique_ptr<udev, UdevUnref<udev, udev_unref>>;
using UdevEnumeratePtr = std::unique_ptr<udev_enumerate, UdevUnref<udev_enumerate, udev_enumerate_unref>>;
using UdevDevicePtr = std::unique_ptr<udev_device, UdevUnref<udev_device, udev_device_unref>>;
using UdevMonitorPtr = std::unique_ptr<udev_monitor, UdevUnref<udev_monitor, udev_monitor_unref>>;
using UdevQueuePtr = std::unique_ptr<udev_queue, UdevUnref<udev_queue, udev_queue_unref>>;

// libudev answers null for what a device does not have.
inline std::string UdevText(const char* text)
{
    return text ? std::string(text) : std::string();
}
