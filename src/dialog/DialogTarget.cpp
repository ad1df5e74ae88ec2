#include "DialogTarget.h"

#include "DialogLogic.h"
#include "SimulatedPlatform.h"
#include "SimulatedTransmitter.h"
#include "SystemServices.h"

DialogTarget::DialogTarget(bool simulate, Clock& clock, TraceSink& trace)
{
    if (!simulate) {
        m_platform = MakeSystemDevicePlatform(&trace);
        m_inhibitor = MakeSystemSleepInhibitor(trace);
        return;
    }
    SimConfig config;
    config.timing.enabled = true;
    m_simulated = std::make_shared<SimulatedTransmitter>(clock, config);
    m_simulated->Unplug();
    m_platform = std::make_unique<SimulatedPlatform>(m_simulated);
}

DialogTarget::~DialogTarget() = default;

void DialogTarget::ArriveIn(DialogLogic& logic)
{
    if (m_simulated)
        logic.PlugInOnceIdle([simulated = m_simulated] { simulated->Plug(); });
}
