#pragma once

class TargetSession;

// A change of mode asks the target whether its flash loader runs (a download to SRAM then needs a
// reboot of the target): sends the ready query into m_reply and sets m_bNeedReboot from its status
// byte, whatever the command's own result. Runs on the device worker: the mode change posts it.
void QueryLoaderRunning(TargetSession& session);

inline constexpr const char* kModeQueryJob = "mode-query";
