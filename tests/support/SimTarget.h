#pragma once

#include "session/TargetSession.h"
#include "session/VirtualClock.h"
#include "sim/SimulatedTransmitter.h"
#include "tests/support/RecordingObserver.h"
#include "tests/support/RecordingTraceSink.h"

#include <memory>

// A session connected to a simulated transmitter, on virtual time, with a plain observer that
// records what the operations tell.
struct SimTarget {
    explicit SimTarget(SimConfig config = {})
        : target(std::make_shared<SimulatedTransmitter>(clock, std::move(config))), session(observer, trace, clock)
    {
        session.SetDeviceAt(0, target->Open());
        session.m_bConnected = true;
    }

    // Seen commands by sub-command only, in order.
    [[nodiscard]] std::vector<std::uint8_t> SubCommands()
    {
        std::vector<std::uint8_t> subs;
        for (const auto& seen : target->SeenCommands())
            subs.push_back(seen.SubCommand());
        return subs;
    }

    VirtualClock clock;
    RecordingObserver observer;
    RecordingTraceSink trace;
    std::shared_ptr<SimulatedTransmitter> target;
    TargetSession session;
};
