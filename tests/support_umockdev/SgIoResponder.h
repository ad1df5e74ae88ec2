#pragma once

#include "sim/SimulatedTransmitter.h"

#include <umockdev.h>

#include <memory>

// Answers the SG_IO requests on one mocked node with the simulated transmitter, as the target would
// answer them on that appearance on the bus: a request of the transmitter that has gone since fails
// like the kernel's (ENODEV), a rejected command completes with CHECK CONDITION and sense data.
// umockdev calls it on a thread of its own; the transmitter locks itself.
class SgIoResponder {
public:
    explicit SgIoResponder(std::shared_ptr<SimulatedTransmitter> target);
    ~SgIoResponder();
    SgIoResponder(const SgIoResponder&) = delete;
    SgIoResponder& operator=(const SgIoResponder&) = delete;

    [[nodiscard]] UMockdevIoctlBase* Handler() const { return m_handler; }

private:
    static gboolean OnIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, gpointer self);
    bool Answer(UMockdevIoctlClient* client);

    std::shared_ptr<SimulatedTransmitter> m_target;
    int m_generation;
    UMockdevIoctlBase* m_handler;
};
