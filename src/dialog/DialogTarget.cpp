/*
 * Builds the platform the dialog works on, real or simulated, and wraps it in a recording one when
 * a path is given and the recorder can be created. Platform() prefers the wrapper, so callers need
 * not know whether a recording runs.
 */
#include "dialog/DialogTarget.h"

#include "dialog/DialogLogic.h"
#include "platform/SystemServices.h"
#include "recording/RecordingPlatform.h"
#include "sim/SimulatedPlatform.h"
#include "sim/SimulatedTransmitter.h"

#include <cstdio>

#ifndef OVOV_VERSION
#define OVOV_VERSION "1.4.0"
#endif

DialogTarget::DialogTarget(bool simulate, Clock& clock, TraceSink& trace, const std::string& recordPath)
{
    if (!simulate) {
        m_platform = MakeSystemDevicePlatform(&trace);
        m_inhibitor = MakeSystemSleepInhibitor(trace);
    } else {
        SimConfig config;
        config.timing.enabled = true;
        m_simulated = std::make_shared<SimulatedTransmitter>(clock, config);
        // Starts unplugged, so that the arrival happens later, through ArriveIn().
        m_simulated->Unplug();
        m_platform = std::make_unique<SimulatedPlatform>(m_simulated);
    }
    if (recordPath.empty())
        return;
    RecordingHeader header;
    header.program = "vedarer-ovov " OVOV_VERSION;
    header.request = {{"program", "vedarer-ovov"}, {"simulate", simulate}};
    std::string error;
    m_recorder = Recorder::Create(recordPath, header, clock, error);
    if (!m_recorder) {
        std::fprintf(stderr, "vedarer-ovov: %s: %s; no recording is made\n", recordPath.c_str(), error.c_str());
        return;
    }
    // The wrapper is built on *m_platform, which m_platform goes on owning. Being declared last,
    // m_recording is destroyed first.
    m_recording = std::make_unique<RecordingPlatform>(*m_platform, m_recorder);
}

DialogTarget::~DialogTarget()
{
    // The dialog's exit status is always -1.
    if (m_recorder)
        m_recorder->End(-1, "");
}

DevicePlatform& DialogTarget::Platform()
{
    return m_recording ? static_cast<DevicePlatform&>(*m_recording) : *m_platform;
}

void DialogTarget::ArriveIn(DialogLogic& logic)
{
    // The closure holds its own share of the simulated transmitter, so a late call still finds it
    // alive.
    if (m_simulated)
        logic.PlugInOnceIdle([simulated = m_simulated] { simulated->Plug(); });
}
