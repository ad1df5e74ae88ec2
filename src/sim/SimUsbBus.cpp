#include "sim/SimUsbBus.h"

#include <algorithm>

SimUsbBus::SimUsbBus(Clock& clock, double bytesPerSecond) : m_clock(clock), m_bytesPerSecond(bytesPerSecond) {}

std::chrono::nanoseconds SimUsbBus::Carry(std::uint64_t bytes)
{
    const std::chrono::nanoseconds now = m_clock.Now().time_since_epoch();
    const auto onTheBus =
        std::chrono::nanoseconds(static_cast<long long>(static_cast<double>(bytes) / m_bytesPerSecond * 1e9));
    std::lock_guard lock(m_lock);
    // An idle bus saves nothing up: the transfer starts now or when the bus is free, whichever is later.
    m_freeAt = std::max(m_freeAt, now) + onTheBus;
    m_bytesCarried += bytes;
    return m_freeAt - now;
}

std::uint64_t SimUsbBus::BytesCarried() const
{
    std::lock_guard lock(m_lock);
    return m_bytesCarried;
}
