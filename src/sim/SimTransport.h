#pragma once

#include "boot/BootTransport.h"

#include <memory>

class SimulatedTransmitter;

// A handle on the simulated transmitter, valid for one appearance of it on the bus.
class SimTransport final : public BootTransport {
public:
    SimTransport(std::shared_ptr<SimulatedTransmitter> target, int generation);
    bool Transfer(BootCommand& command) override;
    [[nodiscard]] std::string Describe() const override;
    [[nodiscard]] int NativeHandle() const override { return m_generation; }

private:
    std::shared_ptr<SimulatedTransmitter> m_target;
    int m_generation;
};
