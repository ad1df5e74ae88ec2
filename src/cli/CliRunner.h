#pragma once

#include "CliOptions.h"
#include "CliOutput.h"
#include "ConsoleControlMap.h"
#include "DevicePlatform.h"
#include "InterruptPolicy.h"
#include "InterruptSignals.h"
#include "MainThreadWait.h"
#include "OutcomeLine.h"
#include "TargetDetector.h"
#include "TargetSession.h"

#include <functional>

// One run of ovov: connects as the options say and runs the command through the same operations
// as the dialog, with the console as the dialog's controls. Returns the exit status.
// With `signals`, SIGINT, SIGTERM and SIGHUP are answered while it waits for the device worker:
// at once outside the flash write window, after a confirmation inside it.
class CliRunner {
public:
    CliRunner(const CliOptions& options, DevicePlatform& platform, TargetSession& session,
              ConsoleControlMap& controls, CliOutput& output, InterruptSignals* signals = nullptr);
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
    // Runs a job on the device worker and waits for it to end, answering signals meanwhile.
    void RunJob(const std::function<void()>& job);
    void AnswerSignal(int signal);
    int Finish(Outcome outcome);
    [[nodiscard]] OutcomeFacts FactsOf(Outcome outcome) const;
    // A line for people: on standard output, or on standard error when that carries JSON.
    void Print(const std::string& line);

    const CliOptions& m_options;
    DevicePlatform& m_platform;
    TargetSession& m_session;
    ConsoleControlMap& m_controls;
    CliOutput& m_output;
    InterruptSignals* m_signals;
    InterruptPolicy m_interrupts;
    TargetDetector m_detector;
    MainThreadWait m_wait;
    std::string m_refusal;    // why the input was refused before the transmitter was asked anything
    bool m_executed = false;  // Execute started an operation
    double m_seconds = 0.0;   // how long it took
};
