#pragma once

class TargetDetector;
class TargetSession;

// What Execute (or the Enter key) started.
enum class ExecuteAction { Nothing, SramDownload, Upgrade, LoaderUpgrade, Dump };

// Execute in the selected mode: checks the inputs, asks the target whether its flash loader runs,
// and starts the matching operation on a worker of the session. Does nothing while busy, not
// connected, or while another thread talks to the device. m_bBusy is set before the worker starts,
// so no second operation can start in between. Refusals set m_outcome.
ExecuteAction OnBnClickedExecute(TargetSession& session, TargetDetector& detector);
