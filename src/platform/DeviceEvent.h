#pragma once

#include <string>

// A device that appeared or went away, as the hotplug monitor reports it.
struct DeviceEvent {
    enum class Kind { Arrival, Removal };

    Kind kind = Kind::Arrival;
    std::string subsystem;  // "scsi_generic" or "block"
    std::string key;  // sysfs path
    std::string devNode;  // "/dev/sg1", "/dev/sdb"; may be empty
};
