#pragma once

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/ConsoleObserver.h"
#include "cli/MainThreadWait.h"
#include "cli/OutcomeLine.h"
#include "device/TargetDetector.h"
#include "ops/OperationResult.h"
#include "platform/DevicePlatform.h"
#include "platform/InterruptSignals.h"
#include "session/InterruptPolicy.h"
#include "session/TargetSession.h"

#include <functional>

// One run of ovov: connects as the options say and runs the command through the same operations
// as the dialog, each with its typed request and result; the console observes them. Returns the
// exit status.
// With `signals`, SIGINT, SIGTERM and SIGHUP are answered while it waits for the device worker:
// at once outside the flash write window, after a confirmation inside it.
class CliRunner {
public:
    CliRunner(const CliOptions& options, DevicePlatform& platform, TargetSession& session, ConsoleObserver& observer,
              CliOutput& output, InterruptSignals* signals = nullptr);
    int Run();

private:
    int List();
    bool WaitForTarget();
    int Connect();
    int Info();
    // Runs an operation as a job and waits for it; an operation that did not end is a failure.
    OperationResult Execute(const std::function<OperationResult()>& operation);
    int PrepareUpgrade();
    int PrepareSram();
    int PrepareDump();
    int ReadId();
    int WriteId();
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
    ConsoleObserver& m_observer;
    CliOutput& m_output;
    InterruptSignals* m_signals;
    InterruptPolicy m_interrupts;
    TargetDetector m_detector;
    MainThreadWait m_wait;
    std::string m_refusal;  // why the input was refused before the transmitter was asked anything
    bool m_executed = false;  // Execute started an operation
    double m_seconds = 0.0;  // how long it took, as its result says
    std::vector<std::string> m_messages;  // the messages it showed, as its result says
    bool m_versionCheckDue = false;  // it asked for the installed version to be read again
    std::int64_t m_imageSize = 0;  // the image's bytes, as the operation was given it
};
