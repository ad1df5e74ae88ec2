#pragma once

#include <functional>

class TargetDetector;
class TargetSession;
class ControlMap;

// What Execute (or the Enter key) ran.
enum class ExecuteAction { Nothing, SramDownload, Upgrade, LoaderUpgrade, Dump };

// Execute for the user-interface thread: nothing while busy or not connected; otherwise marks the
// session busy at once (a second press finds it busy) and posts the dispatch as a job on the
// device worker. True when the job was posted. `ended`, when given, is told on the device worker
// what the job ran, once it has ended.
bool OnBnClickedExecute(TargetSession& session, TargetDetector& detector, ControlMap& controls,
                        std::function<void(ExecuteAction)> ended = {});

// The dispatch, on the device worker: reads the selected mode's fields into its request, has it
// checked, and runs the checked plan to its end in the same job. Refusals set m_outcome; m_bBusy is
// clear when it returns.
ExecuteAction DispatchExecute(TargetSession& session, TargetDetector& detector, ControlMap& controls);

inline constexpr const char* kExecuteJob = "execute";
