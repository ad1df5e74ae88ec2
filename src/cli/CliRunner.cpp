/*
 * Takes one command from its options to an exit status. Run refuses bad input first, then waits
 * for a transmitter and connects, and then hands over to the command's own method; listing skips
 * those steps. Device work goes through RunJob, so signals are answered while it runs. Upgrade,
 * SRAM and dump also go through Execute, which leaves the time, the messages and the version-check
 * flag in members. Finish reads these through FactsOf for the closing event, so they have to be
 * set before it is called.
 */
#include "cli/CliRunner.h"

#include "cli/CliRefusalText.h"
#include "cli/CommandRequest.h"
#include "cli/CommandTable.h"
#include "cli/ExitCode.h"
#include "cli/ResultEvent.h"
#include "cli/TerminalText.h"
#include "device/ChipIdentity.h"
#include "device/TargetList.h"
#include "ops/FirmwareIdentity.h"
#include "ops/FlashDump.h"
#include "ops/RawFile.h"
#include "ops/SramDownload.h"
#include "ops/TransmitterList.h"
#include "ops/Upgrade.h"
#include "ops/UpgradePlan.h"

#include <chrono>
#include <filesystem>

namespace {

std::string FileNameOf(const std::string& path)
{
    // Only the last part of the path is kept: "/tmp/a.bin" gives "a.bin", and a path that ends in
    // a slash gives an empty name.
    return std::filesystem::path(path).filename().string();
}

// The commands that change something end with a line that says what happened.
bool EndsWithOutcomeLine(const std::string& command)
{
    using namespace cli_command;
    return command == kUpgrade || command == kDump || command == kWriteId || command == kSram;
}

}  // namespace

// Members are set in the order the header declares them, so m_session and m_platform are bound
// before m_detector takes them. The options, session and the rest are kept by reference and must
// outlive the runner. The callback holds `this`, so the runner must not move while m_wait can call
// it.
CliRunner::CliRunner(const CliOptions& options, DevicePlatform& platform, TargetSession& session,
                     ConsoleObserver& observer, CliOutput& output, InterruptSignals* signals)
    : m_options(options),
      m_platform(platform),
      m_session(session),
      m_observer(observer),
      m_output(output),
      m_signals(signals),
      m_detector(session, platform),
      m_wait(signals, [this](int signal) { AnswerSignal(signal); })
{
}

int CliRunner::Run()
{
    // Listing looks at every target, so it must not wait for one or connect to one first.
    if (m_options.command == cli_command::kList)
        return List();
    // Whatever can be found wrong without the transmitter is, before anything is sent to it.
    if (const std::optional<PlanRefusal> refusal = CheckInputs(m_options)) {
        // Kept as well as shown: FactsOf puts it into the closing event.
        m_refusal = CliRefusalText(*refusal);
        m_observer.Message(m_refusal);
        return Finish(refusal->outcome);
    }
    if (!WaitForTarget()) {
        m_observer.Message("No transmitter in USB boot mode was plugged in.");
        return Finish(Outcome::NoTarget);
    }
    // kExitDone means connected here, not finished: Finish has not run yet, and the command below
    // still sends the closing event. On the other paths Connect has already been through Finish,
    // so its status is returned as it is.
    if (const int connected = Connect(); connected != kExitDone)
        return connected;
    if (m_options.command == cli_command::kInfo)
        return Info();
    if (m_options.command == cli_command::kReadId)
        return ReadId();
    if (m_options.command == cli_command::kWriteId)
        return WriteId();
    if (m_options.command == cli_command::kUpgrade)
        return PrepareUpgrade();
    if (m_options.command == cli_command::kSram)
        return PrepareSram();
    // Whatever was not matched above is run as a dump, so a new transmitter command needs its own
    // test before this line.
    return PrepareDump();
}

int CliRunner::List()
{
    OperationResult result;
    RunJob([&] { result = ListTransmitters(m_session, m_platform, ListRequest{}); });
    for (const ListedTransmitter& target : result.transmitters) {
        if (m_options.json) {
            m_observer.Emit({{"event", "target"},
                             {"node", target.node},
                             {"usb", target.port},
                             {"serial", target.serial},
                             {"answers", target.answers},
                             {"loader", target.loaderRunning}});
        } else {
            // The serial number is whatever the device chose to call itself.
            Print(target.node + "  usb=" + target.port +
                  "  serial=" + (target.serial.empty() ? "-" : TerminalText(target.serial)) +
                  "  answers=" + (target.answers ? "yes" : "no") + "  loader=" + (target.loaderRunning ? "yes" : "no"));
        }
    }
    return Finish(result.outcome);
}

// With --wait, the udev monitor tells when something is plugged in; a target already there counts.
bool CliRunner::WaitForTarget()
{
    // True here does not promise a target, only that there is nothing to wait for; Connect finds
    // out whether one is there.
    if (m_options.waitSeconds <= 0 || !m_options.device.empty())
        return true;
    // Events only wake the loop; whether a target is there is asked from the device tree.
    auto monitor = m_platform.CreateMonitor([](const DeviceEvent&) {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(m_options.waitSeconds);
    // The tree is looked at before the time is checked, so a target that turns up during the last
    // wait still counts.
    while (ListTargetNodes(m_platform).empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // No wait is longer than half a second, so a target is found even if its event never wakes
        // the loop. With 1200 ms left and no events, the waits are 500, 500 and 200 ms.
        if (m_wait.WaitForEvents(*monitor, std::min(left, std::chrono::milliseconds(500))))
            monitor->Dispatch();
    }
    return true;
}

int CliRunner::Connect()
{
    ConnectionState state = ConnectionState::NotFound;
    RunJob([&] {
        state = m_options.device.empty() ? m_detector.DetectTarget(TargetDetector::kDefaultAttempts)
                                         : m_detector.ConnectNode(m_options.device);
    });
    if (state == ConnectionState::Connected) {
        // Whatever the search left in m_outcome is cleared, so that it is not taken for the
        // command's own outcome.
        m_session.m_outcome = Outcome::None;
        return kExitDone;
    }
    // Tested before the messages below, which would blame the transmitter for what is a matter of
    // access rights.
    if (m_session.m_outcome == Outcome::NoPermission)
        return Finish(Outcome::NoPermission);
    m_observer.Message(state == ConnectionState::NotAnswering ? "The transmitter does not answer."
                                                              : "No transmitter in USB boot mode found.");
    return Finish(Outcome::NoTarget);
}

int CliRunner::Info()
{
    OperationResult result;
    // This does not go through Execute, so m_executed stays false and m_messages empty, and
    // FactsOf takes the last message from the observer.
    RunJob([&] { result = ReadInfo(m_session); });
    Print("Chip: " + TrimmedText(result.facts.chip));
    Print("Installed firmware: " + TerminalText(result.facts.installed));
    Print("Identity record: " + result.facts.identityHex);
    return Finish(result.outcome);
}

int CliRunner::ReadId()
{
    OperationResult result;
    RunJob([&] { result = ReadIdentity(m_session); });
    Print(result.facts.identityHex);
    return Finish(result.outcome);
}

int CliRunner::WriteId()
{
    const std::string name = FileNameOf(m_options.image);
    // Without a text of its own the record gets the image's file name: /tmp/A.bin gives "A.bin".
    // CheckInputs makes the same choice, and the two must stay alike, or the text checked is not
    // the text in the plan.
    const WriteIdPlan plan{!m_options.noCheckId, name, m_options.idText.value_or(name)};
    m_observer.SetOfferedImage(name);
    OperationResult result;
    RunJob([&] { result = WriteIdentity(m_session, plan); });
    return Finish(result.outcome);
}

int CliRunner::PrepareUpgrade()
{
    // Checked again: the files may have changed while the transmitter was found.
    const CheckedUpgrade checked = CheckUpgradeRequest(UpgradeRequestOf(m_options));
    if (!checked.plan) {
        m_refusal = CliRefusalText(checked.refusal);
        m_observer.Message(m_refusal);
        return Finish(checked.refusal.outcome);
    }
    // Refers into `checked`, which lives until this method returns and so outlasts the job that
    // uses the plan.
    const UpgradePlan& plan = *checked.plan;
    // Taken from the plan of this second check, so the size reported belongs to the image that is
    // handed to RunUpgrade.
    m_imageSize = plan.image.length;
    m_observer.SetOfferedImage(plan.image.name);
    const OperationResult result = Execute([&] { return RunUpgrade(m_session, m_detector, plan); });
    if (result.outcome == Outcome::Done && m_options.serial)
        Print("Next serial number: " + result.facts.nextSerial);
    // RunOperation bypasses Execute, so the time and messages saved from the upgrade stay as they
    // are. The version is then taken from the session's report, where FactsOf also finds it for
    // installedAfter.
    if (result.outcome == Outcome::Done && result.versionCheckDue) {
        RunOperation(OnGetVersion);  // what the dialog's timer shows after an upgrade
        Print("Installed firmware: " + TerminalText(m_session.m_report.Get().installed));
    }
    return Finish(result.outcome);
}

int CliRunner::PrepareSram()
{
    // Measured for the ending line; CheckInputs has checked the file.
    RawFile file;
    if (const int error = file.OpenForReading(m_options.image)) {
        m_observer.Message(m_options.image + ": " + OpenErrorText(error));
        return Finish(Outcome::BadInput);
    }
    // Only the length is taken from the open file; the plan carries the path.
    m_imageSize = file.Length();
    const SramPlan plan{m_options.image};
    return Finish(Execute([&] { return DownloadToSram(m_session, plan); }).outcome);
}

int CliRunner::PrepareDump()
{
    const DumpPlan plan{m_options.dumpFile, DumpSize(m_options)};
    return Finish(Execute([&] { return DumpFlash(m_session, plan); }).outcome);
}

OperationResult CliRunner::Execute(const std::function<OperationResult()>& operation)
{
    // Cleared so that nothing left from connecting shows up as this operation's. m_executed is set
    // before the job starts because a signal can make AnswerSignal ask FactsOf while the job still
    // runs.
    m_session.m_outcome = Outcome::None;
    m_session.m_report.Clear();
    m_executed = true;
    OperationResult result;
    RunJob([&] { result = operation(); });
    // Copied only once the job has ended; until then m_messages is empty and FactsOf falls back to
    // the observer's last message.
    m_seconds = result.seconds;
    m_messages = result.messages;
    m_versionCheckDue = result.versionCheckDue;
    if (result.outcome == Outcome::None)
        result.outcome = Outcome::Failed;
    return result;
}

void CliRunner::RunOperation(void (*operation)(TargetSession&))
{
    RunJob([&] { operation(m_session); });
}

void CliRunner::RunJob(const std::function<void()>& job)
{
    // Returns only after the job has ended, which is why callers may capture locals by reference
    // and read them on the next line.
    m_wait.RunJob(m_session, job);
}

void CliRunner::AnswerSignal(int signal)
{
    // Called from within m_wait while the job may still be running. m_interrupts lives as long as
    // the runner, so the verdict on a signal can depend on the ones before it.
    switch (m_interrupts.OnSignal(m_session.Guard().MayStopNow(), std::chrono::steady_clock::now())) {
    case InterruptPolicy::Verdict::StopNow: InterruptSignals::DieOf(signal);
    case InterruptPolicy::Verdict::Warn:
        m_observer.Warn(kWriteWindowSignalWarning);
        // Whoever sent the signal reads standard error, whatever goes to standard output.
        if (m_options.json)
            m_output.People().Line(Console::Stream::Err, kWriteWindowSignalWarning);
        return;
    case InterruptPolicy::Verdict::StopInsideWriteWindow:
        // The facts are gathered before the call, which does not come back. The outcome says
        // Failed, but the status is kExitInterrupted, so a script can tell an interruption from an
        // ordinary failure.
        m_observer.FinishAndExit(ResultEvent(FactsOf(Outcome::Failed), kExitInterrupted), kStoppedInsideWriteWindow);
    }
}

int CliRunner::Finish(Outcome outcome)
{
    // The event and the process share this one status, so what the JSON says and what the shell
    // sees cannot differ.
    const int status = ExitCodeFor(outcome);
    const OutcomeFacts facts = FactsOf(outcome);
    m_observer.Finish(ResultEvent(facts, status));
    if (!m_options.json && EndsWithOutcomeLine(m_options.command))
        Print(OutcomeLine(facts));
    return status;
}

OutcomeFacts CliRunner::FactsOf(Outcome outcome) const
{
    const std::string& command = m_options.command;
    OutcomeFacts facts;
    facts.command = command;
    facts.outcome = outcome;
    facts.report = m_session.m_report.Get();
    facts.operationRan = m_executed;
    // The operation's own last message; before one ran (or while it runs), the run's.
    facts.lastMessage = m_messages.empty() ? m_observer.LastMessage() : m_messages.back();
    facts.seconds = m_seconds;
    facts.refusal = m_refusal;
    // An upgrade with --no-code programs no image, so it must not name one here.
    if ((command == cli_command::kUpgrade && !m_options.noCode) || command == cli_command::kSram ||
        command == cli_command::kWriteId) {
        facts.image = m_options.image;
        facts.imageSize = m_imageSize;
    }
    if (command == cli_command::kUpgrade && m_versionCheckDue)
        facts.installedAfter = facts.report.installed;
    if (command == cli_command::kDump) {
        facts.dumpFile = m_options.dumpFile;
        facts.dumpSize = DumpSize(m_options);
    }
    // A serial number is reported as burnt only after a finished upgrade; after any other outcome
    // both fields keep their defaults.
    if (command == cli_command::kUpgrade && m_options.serial && outcome == Outcome::Done) {
        facts.serialBurnt = *m_options.serial;
        facts.nextSerial = facts.report.nextSerial;
    }
    return facts;
}

void CliRunner::Print(const std::string& line)
{
    m_output.People().Line(m_output.PeopleStream(), line);
}
