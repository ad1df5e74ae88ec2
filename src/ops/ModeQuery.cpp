/*
 * Sets or clears the session's reboot flag from the first byte of the target's ready reply.
 */
#include "ops/ModeQuery.h"

#include "boot/daverivur.h"
#include "session/TargetSession.h"

void QueryLoaderRunning(TargetSession& session)
{
    IbrQueryReady(session.Device(), session.Trace(), session.m_reply);
    session.m_bNeedReboot = session.m_reply[0] == kLoaderReady;
}
