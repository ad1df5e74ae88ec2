#pragma once

class TargetSession;

// A change of mode asks the target whether its flash loader runs (a download to SRAM then needs a
// reboot of the target): sends the ready query into m_reply and sets m_bNeedReboot from its status
// byte, whatever the command's own result. For the user-interface thread: while another thread
// holds the device nothing is sent and the flag stays as it is (that thread owns m_reply then).
void QueryLoaderRunning(TargetSession& session);
