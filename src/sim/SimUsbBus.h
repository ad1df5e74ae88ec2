#pragma once

#include "session/Clock.h"

#include <chrono>
#include <cstdint>
#include <mutex>

// One USB 2.0 bus (or, at its full-speed rate, one transaction translator of a hub): a host controller and the hub
// behind it, shared by every transmitter plugged into that hub. It signals at 480 Mbit/s, which leaves about 35 to 40
// MB/s of bulk data in practice, whichever device the data belongs to. The transmitters on one bus have their data
// phases carried one after another at that rate, on their clock: alone, a transmitter is far slower
// than the bus; only many at once wait for it.
class SimUsbBus {
public:
    static constexpr double kUsb2BulkBytesPerSecond = 37'500'000.0;
    // What one full-speed transaction translator of a hub carries (12 Mbit/s signalled): it is a
    // bus of its own for the units behind it, below the high-speed one.
    static constexpr double kFullSpeedBulkBytesPerSecond = 1'000'000.0;

    explicit SimUsbBus(Clock& clock, double bytesPerSecond = kUsb2BulkBytesPerSecond);

    // Carries `bytes` of bulk data after everything the bus has been given before: how long from
    // now until they are through.
    [[nodiscard]] std::chrono::nanoseconds Carry(std::uint64_t bytes);
    [[nodiscard]] double BytesPerSecond() const { return m_bytesPerSecond; }
    // Every byte carried so far.
    [[nodiscard]] std::uint64_t BytesCarried() const;

private:
    Clock& m_clock;
    const double m_bytesPerSecond;
    mutable std::mutex m_lock;
    std::chrono::nanoseconds m_freeAt{};  // since the clock's epoch
    std::uint64_t m_bytesCarried = 0;
};
