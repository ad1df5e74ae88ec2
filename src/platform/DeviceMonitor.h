#pragma once

#include "platform/DeviceEvent.h"

#include <chrono>
#include <functional>

// Watches devices come and go. It never calls on its own: the front end waits for events — with
// Wait() on every system, or where the system has one, until Fd() is readable (a socket notifier in
// the dialog) — and then calls Dispatch(), which hands every waiting event to the handler on the
// calling thread.
class DeviceMonitor {
public:
    using Handler = std::function<void(const DeviceEvent&)>;

    virtual ~DeviceMonitor() = default;
    // Readable while events wait; -1 when the monitor could not be set up (it then reports nothing)
    // and on Windows, which has no descriptor for it.
    [[nodiscard]] virtual int Fd() const = 0;
    // Blocks until events wait or `timeout` has passed; true when Dispatch() may have something to
    // deliver. A monitor that could not be set up waits out the time and says false.
    virtual bool Wait(std::chrono::milliseconds timeout) = 0;
    // Delivers the waiting events; returns at once when there are none, never blocks.
    virtual void Dispatch() = 0;
};
