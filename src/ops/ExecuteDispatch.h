#pragma once

class TargetDetector;
class TargetSession;

// What Execute (or the Enter key) ran.
enum class ExecuteAction { Nothing, SramDownload, Upgrade, LoaderUpgrade, Dump };

// Execute for the user-interface thread: nothing while busy or not connected; otherwise marks the
// session busy at once (a second press finds it busy) and posts the dispatch as a job on the
// device worker. True when the job was posted.
bool OnBnClickedExecute(TargetSession& session, TargetDetector& detector);

// The dispatch, on the device worker: checks the inputs of the selected mode, asks the target
// whether its flash loader runs, and runs the matching operation to its end in the same job.
// Refusals set m_outcome; m_bBusy is clear when it returns.
ExecuteAction DispatchExecute(TargetSession& session, TargetDetector& detector);

inline constexpr const char* kExecuteJob = "execute";
