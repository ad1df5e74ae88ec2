#pragma once

#include "DeviceEvent.h"

#include <functional>

// Watches devices come and go. It never calls on its own: the front end waits until Fd() is
// readable (a socket notifier in the dialog, poll() on the command line) and then calls Dispatch(),
// which hands every waiting event to the handler on the calling thread.
class DeviceMonitor {
public:
    using Handler = std::function<void(const DeviceEvent&)>;

    virtual ~DeviceMonitor() = default;
    // Readable while events wait; -1 when the monitor could not be set up (it then reports nothing).
    [[nodiscard]] virtual int Fd() const = 0;
    // Delivers the waiting events; returns at once when there are none, never blocks.
    virtual void Dispatch() = 0;
};
