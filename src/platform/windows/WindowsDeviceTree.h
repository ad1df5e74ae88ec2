#pragma once

#include "platform/DeviceTree.h"
#include "platform/windows/ConfigManagerApi.h"

// The Windows device tree as discovery reads it: every present removable USB device (an instance ID
// "USB\VID_...") with the devices below it (children, and the devices removed together with a
// node, such as a disk's volumes), and below every node with volumes the drive letters that show
// one of them ("E:", in alphabetical order). Keys and instance IDs are the system's instance IDs.
//
// The child and sibling answers are checked, never trusted: no answer, a node already seen, a node
// whose ID cannot be read, or the node asked about itself ends that branch, so that a system
// whose calls claim success without answering (Wine) gives a shorter tree, never a loop.
DeviceTree BuildWindowsDeviceTree(ConfigManagerApi& api);
