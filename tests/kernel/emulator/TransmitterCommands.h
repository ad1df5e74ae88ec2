#pragma once

#include "sim/SimulatedTransmitter.h"
#include "tests/kernel/emulator/CommandLog.h"
#include "tests/kernel/emulator/ScsiCommand.h"

#include <chrono>
#include <memory>

// The vendor commands of the emulated device, answered by the project's simulated transmitter: the
// boot ROM, the flash loader it starts, the flash, and the faults a test asks for. The USB device
// is the transmitter as it is on the bus now; when it leaves (the loader's Execute, an injected
// unplug) the USB device leaves with it and comes back, as a new device, when it does.
class TransmitterCommands final : public VendorCommands {
public:
    enum class Presence { Present, Away, Gone };  // Away: back by itself (ReturnIn)

    TransmitterCommands(SimConfig config, CommandLog& log);

    ScsiAnswer Execute(const ScsiCommand& command, Sense& sense) override;

    // A new connection is a plug: the commands go to the transmitter as it appears now.
    void Plugged();
    [[nodiscard]] Presence CurrentPresence();
    // How long until a transmitter that is away comes back.
    [[nodiscard]] std::chrono::milliseconds ReturnIn();

    // Plugging in means switching on in boot mode: the boot ROM runs, SRAM is lost, the flash stays.
    void Plug();
    void Unplug();
    // A new transmitter as it leaves the factory (the loader already running, if asked).
    void Replace(bool loaderRunning);
    [[nodiscard]] SimulatedTransmitter& Target() { return *m_target; }
    // "boot-rom", "loader", "rebooting", "gone" or "unplugged".
    [[nodiscard]] std::string StateName();

private:
    SteadyClock m_clock;
    SimConfig m_config;
    CommandLog& m_log;
    std::shared_ptr<SimulatedTransmitter> m_target;
    int m_generation = 0;
};
