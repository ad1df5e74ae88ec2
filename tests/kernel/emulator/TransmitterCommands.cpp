/*
 * Translates SCSI commands into requests to the simulated transmitter, and its replies and states
 * into what the USB side understands. Plugged notes the transmitter's generation, and Execute
 * passes that number with each command until the next plug. Replace puts a new transmitter in
 * place, so a plug has to follow before further commands.
 */
#include "tests/kernel/emulator/TransmitterCommands.h"

#include <algorithm>
#include <cerrno>

// The transmitter is built from m_config, not from the parameter, which has been moved from by
// then.
TransmitterCommands::TransmitterCommands(SimConfig config, CommandLog& log)
    : m_config(std::move(config)), m_log(log), m_target(std::make_shared<SimulatedTransmitter>(m_clock, m_config))
{
}

ScsiAnswer TransmitterCommands::Execute(const ScsiCommand& command, Sense& sense)
{
    BootCommand boot;
    std::copy_n(command.cdb.begin(), boot.cdb.size(), boot.cdb.begin());
    // A command without a data stage is passed on as data-in, whatever direction the host gave.
    boot.dataIn = command.dataIn || command.transferLength == 0;
    boot.transferLength = command.transferLength;
    // The data stage itself, not a copy.
    boot.buffer = command.data.data();
    const SimReply reply = m_target->Handle(m_generation, boot);
    if (!reply.completed) {
        // Gone from the bus: the command never ends. A failed request of a device still there
        // (an injected failure) ends in a phase error, which the host answers with a reset.
        if (reply.error == ENODEV)
            return ScsiAnswer{kCswPassed, 0, true};
        return ScsiAnswer{kCswPhaseError, command.transferLength};
    }
    // The transmitter refused the command: the host gets a failed status, and its next REQUEST
    // SENSE reports an invalid operation code.
    if (reply.checkCondition) {
        sense = kInvalidOpcode;
        return ScsiAnswer{kCswFailed, command.transferLength};
    }
    // A residual is passed on only for data-in; completed data-out counts as taken whole.
    return ScsiAnswer{kCswPassed, command.dataIn ? reply.residual : 0};
}

void TransmitterCommands::Plugged()
{
    m_generation = m_target->Generation();
    m_log.Line("TRANSMITTER %s generation=%d", StateName().c_str(), m_generation);
}

TransmitterCommands::Presence TransmitterCommands::CurrentPresence()
{
    // Gone and Unplugged are one to the emulator: neither ends by itself, so no return time is
    // set.
    switch (m_target->CurrentState()) {
    case SimulatedTransmitter::State::BootRom:
    case SimulatedTransmitter::State::Loader: return Presence::Present;
    case SimulatedTransmitter::State::Rebooting: return Presence::Away;
    case SimulatedTransmitter::State::Gone:
    case SimulatedTransmitter::State::Unplugged: break;
    }
    return Presence::Gone;
}

std::chrono::milliseconds TransmitterCommands::ReturnIn()
{
    // The transmitter does not say when it comes back; its configuration does.
    return m_config.reenumerateDelay;
}

void TransmitterCommands::Plug()
{
    m_target->Plug();
}

void TransmitterCommands::Unplug()
{
    m_target->Unplug();
}

void TransmitterCommands::Replace(bool loaderRunning)
{
    // A copy, so that the loader flag holds for this replacement only and the configuration kept
    // for later ones stays as it was.
    SimConfig config = m_config;
    config.startInLoader = loaderRunning;
    m_target->Unplug();
    m_target = std::make_shared<SimulatedTransmitter>(m_clock, config);
}

// The word appears in the TRANSMITTER log line and, after "ok", in the answer to a state request.
std::string TransmitterCommands::StateName()
{
    switch (m_target->CurrentState()) {
    case SimulatedTransmitter::State::BootRom: return "boot-rom";
    case SimulatedTransmitter::State::Loader: return "loader";
    case SimulatedTransmitter::State::Rebooting: return "rebooting";
    case SimulatedTransmitter::State::Gone: return "gone";
    case SimulatedTransmitter::State::Unplugged: break;
    }
    return "unplugged";
}
