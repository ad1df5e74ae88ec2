#pragma once

#include "boot/BootTransport.h"
#include "boot/FlashGeometry.h"
#include "boot/TraceSink.h"
#include "session/Clock.h"
#include "sim/SimConfig.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// A command as the simulated target saw it.
struct SeenCommand {
    std::array<std::uint8_t, 10> cdb{};
    bool dataIn = true;
    std::uint32_t transferLength = 0;
    std::uint32_t timeoutSeconds = 0;
    bool completed = false;
    std::uint32_t address = 0;  // the current address when the command arrived

    [[nodiscard]] std::uint8_t SubCommand() const { return cdb[1]; }
};

// How one command ended, as a SCSI transport would see it.
struct SimReply {
    bool completed = false;  // false: the request itself failed (device gone, stale handle)
    bool checkCondition = false;
    int error = 0;  // errno for a failed request
    std::uint32_t residual = 0;  // bytes of a data-in phase that were not sent
};

// The transmitter in USB boot mode: its boot ROM, the flash loader it can run from SRAM, 64 KiB of
// SRAM at address 0 and the SPI flash at 0x40000000. It answers every command of the boot-ROM set
// as a real target would, and can leave and come back as a new device, each time with new handles.
class SimulatedTransmitter : public std::enable_shared_from_this<SimulatedTransmitter> {
public:
    enum class State { BootRom, Loader, Rebooting, Gone, Unplugged };

    static constexpr std::size_t kSramSize = ::kSramSize;
    static constexpr std::size_t kBlockSize = kFlashBlockSize;
    static constexpr std::uint32_t kIdRecordOffset = kIdentityRecordOffset;

    SimulatedTransmitter(Clock& clock, SimConfig config = {});

    // Opens the target as it is now; null when it is not there (errno ENODEV).
    DeviceHandle Open();
    // Whether the target is on the bus now (a rebooting target comes back once its delay passed).
    [[nodiscard]] bool IsPresent();
    [[nodiscard]] State CurrentState();
    // Increases whenever the target leaves or comes back: handles of an older generation are stale.
    [[nodiscard]] int Generation();
    void Plug();
    void Unplug();

    // Handles one command for a handle of the given generation.
    SimReply Handle(int generation, BootCommand& command);

    void SetFaults(const SimFaults& faults);
    void SetTiming(const SimTiming& timing);
    void SetRejectSignature(bool reject);
    // Every command also goes to this sink as a line (the demonstration shows them).
    void TraceCommandsTo(TraceSink* trace);

    [[nodiscard]] std::vector<SeenCommand> SeenCommands();
    void ClearSeenCommands();
    [[nodiscard]] std::vector<std::uint8_t> Flash();
    void SetFlash(std::size_t offset, const std::vector<std::uint8_t>& bytes);
    [[nodiscard]] std::vector<std::uint8_t> Sram();
    [[nodiscard]] std::uint32_t CurrentAddress();

private:
    void Reply(BootCommand& command, std::initializer_list<std::uint8_t> bytes);
    void DoSetAddress(BootCommand& command);
    void DoRead(BootCommand& command);
    // Writes the data phase but for its last `notTaken` bytes (an injected residue).
    void DoWrite(const BootCommand& command, std::uint32_t notTaken);
    void DoBlockErase(BootCommand& command);
    void DoGetStatus(BootCommand& command);
    void DoExecute(BootCommand& command);
    SimReply HandleLocked(int generation, BootCommand& command, Clock::Duration& cost);
    // Also gives the shared bus, if any, the command's data to carry.
    [[nodiscard]] Clock::Duration TimeSpentOn(const BootCommand& command);
    void UpdateRebootLocked();
    void LeaveLocked(State state);
    bool InjectDisownedLocked(std::uint8_t subCommand);
    bool InjectFailureLocked(std::uint8_t subCommand);
    // The bytes the injected short read leaves out of this command (0: it is not short).
    std::uint32_t InjectShortReadLocked(const BootCommand& command);
    [[nodiscard]] std::uint8_t* Byte(std::uint32_t address);
    void TraceCommand(const SeenCommand& seen);

    std::mutex m_lock;
    Clock& m_clock;
    SimConfig m_config;
    SimFaults m_faults;
    TraceSink* m_trace = nullptr;

    State m_state;
    int m_generation = 1;
    Clock::TimePoint m_backAt{};
    std::vector<std::uint8_t> m_sram;
    std::vector<std::uint8_t> m_flash;
    std::uint32_t m_address = 0;
    int m_erasePollsLeft = 0;
    Clock::TimePoint m_eraseDoneAt{};
    bool m_writtenSinceErase = false;
    int m_commandCount = 0;
    int m_matchingCount = 0;
    int m_shortMatchingCount = 0;
    int m_shortWriteCount = 0;
    int m_disownMatchingCount = 0;
    int m_readCount = 0;
    std::vector<SeenCommand> m_seen;
};
