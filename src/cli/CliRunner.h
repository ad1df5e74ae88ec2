#pragma once

#include "CliOptions.h"
#include "ConsoleControlMap.h"
#include "DevicePlatform.h"
#include "TargetDetector.h"
#include "TargetSession.h"

#include <cstdio>

// One run of ovov: connects as the options say and runs the command through the same operations
// as the dialog, with the console as the dialog's controls. Returns the exit status.
class CliRunner {
public:
    CliRunner(const CliOptions& options, DevicePlatform& platform, TargetSession& session,
              ConsoleControlMap& controls, std::FILE* out);
    int Run();

private:
    int List();
    bool WaitForTarget();
    int Connect();
    int Info();
    Outcome Execute(int mode);
    int PrepareUpgrade();
    int PrepareSram();
    int PrepareDump();
    int ReadId();
    int WriteId();
    bool SelectImage(const std::string& path);
    // Runs an operation as a job on the session's device worker and waits for it.
    void RunOperation(void (*operation)(TargetSession&));
    int Finish(Outcome outcome);
    void Print(const std::string& line);

    const CliOptions& m_options;
    DevicePlatform& m_platform;
    TargetSession& m_session;
    ConsoleControlMap& m_controls;
    std::FILE* m_out;
    TargetDetector m_detector;
};
