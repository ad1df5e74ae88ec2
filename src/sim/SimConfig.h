#pragma once

#include "boot/FlashGeometry.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class SimUsbBus;

// How long things take on the simulated transmitter. Off in tests; on for the demonstration and
// for benchmarks, where it makes the simulated upgrade take about as long as a real one.
struct SimTiming {
    bool enabled = false;
    std::chrono::milliseconds perCommand{2};
    double bytesPerSecond = 600'000.0;  // USB full speed through the boot ROM
    std::chrono::milliseconds eraseTimePerBlock{350};
    std::chrono::microseconds pageProgramTime{700};  // per 256-byte page
    // The bus it shares with other transmitters, whose data phases it carries one after another;
    // none: a bus of its own, which never holds it up.
    std::shared_ptr<SimUsbBus> bus;
    // A transmitter that enumerates at full speed behind a high-speed hub: the transaction
    // translator its data passes first, at 12 Mbit/s (SimUsbBus::kFullSpeedBulkBytesPerSecond).
    // A single-TT hub's units share one; on a multi-TT hub each port has its own. None: high speed,
    // or a port of the host's own.
    std::shared_ptr<SimUsbBus> translator;
};

struct SimConfig {
    std::uint8_t companyId = 0x5A;
    std::uint8_t chipId = 0x31;
    std::size_t flashSize = kFlashSize;
    // Polls of the status that answer "busy" after every block erase.
    int eraseBusyPolls = 2;
    // The status after the last write of an image: 2 (signature rejected) instead of 0.
    bool rejectSignature = false;
    // The ready query's answer while only the boot ROM runs (anything but 0x06).
    std::uint8_t bootRomReadyByte = 0x86;
    // How long the target is away after Execute starts the flash loader.
    std::chrono::milliseconds reenumerateDelay{1500};
    bool startInLoader = false;
    // Name in the identity record of the factory flash content.
    std::string installedFirmware = "TX_Zarn_Can_V1000.bin";
    SimTiming timing;
};

// Faults to inject; each fires once.
struct SimFaults {
    // Fail the n-th command (1-based), counting only commands of failSubCommand when it is set.
    std::optional<int> failCommand;
    std::optional<std::uint8_t> failSubCommand;
    // The target is unplugged right after its n-th command.
    std::optional<int> unplugAfter;
    // Flip (xor 0xFF) one byte of the reply of the n-th read (1-based).
    std::optional<int> flipInRead;
    std::size_t flipOffset = 0;
    // Every status query answers this byte once no erase is pending.
    std::optional<std::uint8_t> forcedStatus;
    // Every ready query answers this byte, the flash loader's too (a loader that never gets ready).
    std::optional<std::uint8_t> forcedReadyByte;
    // The status stays "busy" for ever.
    bool stayBusy = false;
    // A short read: the n-th data-in command (1-based), counting only commands of shortSubCommand
    // when it is set, moves missingBytes fewer bytes than asked. The request completes with that
    // residual; the end of the caller's buffer keeps what it held.
    std::optional<int> shortCommand;
    std::optional<std::uint8_t> shortSubCommand;
    std::uint32_t missingBytes = 1;
    // A short write: the n-th write (1-based) takes missingBytes fewer bytes than sent; its last
    // bytes are not written, and the request completes with that residual.
    std::optional<int> shortWrite;
    // A disowned reply: the n-th command (1-based), counting only commands of disownSubCommand when
    // it is set, is carried out and its reply bytes arrive, but it ends with CHECK CONDITION.
    std::optional<int> disownCommand;
    std::optional<std::uint8_t> disownSubCommand;
};
