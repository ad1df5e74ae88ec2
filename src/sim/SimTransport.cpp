/*
 * Passes each command to the simulated transmitter together with the generation this handle was
 * opened in, then translates the reply into errno, residual and SCSI status.
 */
#include "sim/SimTransport.h"

#include "sim/SimulatedTransmitter.h"

#include <cerrno>

SimTransport::SimTransport(std::shared_ptr<SimulatedTransmitter> target, int generation)
    : m_target(std::move(target)), m_generation(generation)
{
}

bool SimTransport::Transfer(BootCommand& command)
{
    const SimReply reply = m_target->Handle(m_generation, command);
    // A CHECK CONDITION still counts as a completed transfer: it returns true, so callers have to
    // look at scsiStatus too.
    if (!reply.completed)
        errno = reply.error;
    command.residual = reply.residual;
    command.scsiStatus = reply.checkCondition ? kScsiCheckCondition : kScsiGood;
    return reply.completed;
}

std::string SimTransport::Describe() const
{
    return "simulated transmitter #" + std::to_string(m_generation);
}
