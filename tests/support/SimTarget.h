#pragma once

#include "DialogObserver.h"
#include "RecordingControlMap.h"
#include "RecordingTraceSink.h"
#include "SimulatedTransmitter.h"
#include "TargetSession.h"
#include "VirtualClock.h"

#include <memory>

// A session connected to a simulated transmitter, on virtual time, with a recording dialog that
// shows what the operations tell through the dialog's own adapter.
struct SimTarget {
    explicit SimTarget(SimConfig config = {})
        : target(std::make_shared<SimulatedTransmitter>(clock, std::move(config))),
          session(observer, trace, clock)
    {
        session.SetDeviceAt(0, target->Open());
        session.m_bConnected = true;
        controls.PresetChecked(1064, true);
        controls.PresetChecked(1082, true);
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
    RecordingControlMap controls;
    DialogObserver observer{controls};
    RecordingTraceSink trace;
    std::shared_ptr<SimulatedTransmitter> target;
    TargetSession session;
};
