#pragma once

#include "platform/FileDescriptor.h"
#include "tests/kernel/emulator/BulkOnlyDevice.h"
#include "tests/kernel/emulator/CommandLog.h"
#include "tests/kernel/emulator/ControlRequest.h"
#include "tests/kernel/emulator/ScsiDisk.h"
#include "tests/kernel/emulator/TransmitterCommands.h"

#include <chrono>
#include <optional>
#include <string>

struct EmulatorOptions {
    std::string usbipPortFile;  // the USB/IP port on 127.0.0.1 is written here
    std::string controlPortFile;  // and the control channel's
    std::string logPath;
    std::string serial = "0416B190KT01";
    SimConfig transmitter;
};

// The emulated transmitter on 127.0.0.1: a USB/IP device for vhci-hcd (one connection is one plug;
// the peer attaches when it reads the banner line, which is sent only while the transmitter is on
// the bus) and a control channel (one request line, one answer line per connection). Runs until
// SIGTERM or SIGINT.
class Emulator {
public:
    static constexpr const char* kBanner = "OVOV-USBIP\n";

    explicit Emulator(EmulatorOptions options);
    // 0 after a signal to stop; 1 when it could not start.
    int Run();

private:
    bool Listen();
    [[nodiscard]] bool WantsConnection();
    int PollTimeout() const;
    void AcceptDevice();
    void ServeDevice();
    void Disconnect(const char* reason);
    void AfterVendorCommand();
    void ServeControl();
    std::string Answer(const ControlRequest& request);
    std::string SaveMemory(const std::string& path, bool flash);

    EmulatorOptions m_options;
    CommandLog m_log;
    TransmitterCommands m_transmitter;
    ScsiDisk m_disk;
    FileDescriptor m_usbipListener;
    FileDescriptor m_controlListener;
    FileDescriptor m_signals;
    FileDescriptor m_connection;
    std::optional<BulkOnlyDevice> m_device;
    int m_plugs = 0;
    std::chrono::steady_clock::time_point m_pluggedAt;
    // While the transmitter is away by itself: when it is back.
    std::optional<std::chrono::steady_clock::time_point> m_returnAt;
};
