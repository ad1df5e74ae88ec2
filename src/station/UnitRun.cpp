#include "station/UnitRun.h"

#include "ops/FirmwareIdRecord.h"
#include "ops/FirmwareIdentity.h"
#include "ops/FlashPlan.h"
#include "ops/InstalledUnit.h"
#include "ops/ParseHex.h"
#include "ops/Upgrade.h"
#include "ops/UpgradePlan.h"
#include "station/FileDigest.h"
#include "station/StationState.h"
#include "station/UtcTime.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

// "<port's last part>-<UTC start>.jsonl.gz" in the folder, made unique; characters a file name
// should not hold become "_".
std::string UnitRecordingPath(const std::string& folder, const std::string& port)
{
    std::string name = port.substr(port.find_last_of("/\\") + 1);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.')
            c = '_';
    std::string time = RecordingTimeNow();
    std::erase_if(time, [](char c) { return c == '-' || c == ':'; });
    const std::filesystem::path base = std::filesystem::path(folder) / (name + "-" + time);
    std::filesystem::path path = base.string() + ".jsonl.gz";
    for (int n = 2; std::filesystem::exists(path); ++n)
        path = base.string() + "-" + std::to_string(n) + ".jsonl.gz";
    return path.string();
}

std::shared_ptr<Recorder> OpenUnitRecording(const StationContext& context, const std::string& port,
                                            const std::string& usbSerial)
{
    if (context.setup.recordDir.empty())
        return nullptr;
    RecordingHeader header;
    header.program = context.setup.program;
    header.request = {
        {"program", "ovov station"}, {"port", port}, {"usbSerial", usbSerial}, {"image", context.setup.upgrade.image}};
    std::string error;
    const std::string path = UnitRecordingPath(context.setup.recordDir, port);
    std::shared_ptr<Recorder> recorder = Recorder::Create(path, header, context.clock, error);
    if (!recorder)
        context.observer.Notice(path + ": the unit's recording cannot be made (" + error + ")");
    return recorder;
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

}  // namespace

UnitRun::UnitRun(const StationContext& context, std::string port, std::string usbSerial, bool presentAtStart,
                 Ended ended)
    : m_context(context),
      m_port(std::move(port)),
      m_usbSerial(std::move(usbSerial)),
      m_presentAtStart(presentAtStart),
      m_ended(std::move(ended)),
      m_platform(context.platform, m_port),
      m_recorder(OpenUnitRecording(context, m_port, m_usbSerial)),
      m_recording(m_recorder ? std::make_unique<RecordingPlatform>(m_platform, m_recorder) : nullptr),
      m_observer(m_port, context.observer, context.setup.assumeYes),
      m_inhibitor(context.setup.makeInhibitor ? context.setup.makeInhibitor() : nullptr),
      m_session(m_observer, context.trace, context.clock),
      m_detector(m_session, Devices(), context.setup.recordPath)
{
    m_session.Guard().SetInhibitor(m_inhibitor.get());
}

UnitRun::~UnitRun()
{
    m_session.WaitForJobs();
}

DevicePlatform& UnitRun::Devices()
{
    return m_recording ? static_cast<DevicePlatform&>(*m_recording) : m_platform;
}

void UnitRun::Start()
{
    m_context.observer.UnitStarted(m_port);
    m_session.PostJob([this] { Work(); });
}

void UnitRun::Work()
{
    const Clock::TimePoint started = m_session.Time().Now();
    m_record.port = m_port;
    m_record.usbSerial = m_usbSerial;
    m_record.start = UtcTimeText(std::chrono::system_clock::now());
    m_record.image = AbsolutePath(m_context.setup.upgrade.image);
    const Outcome outcome = Upgrade();
    if (!m_postponed)
        return Finish(outcome, started);
    // Nothing was written and no number taken: the unit leaves no record, and its port is taken
    // again once numbers can be.
    m_context.observer.UnitPostponed(m_port, m_postponedWhy);
    EndRecording(true, 0);  // nothing happened worth keeping
    m_ended(m_port, UnitEnd{false, false, true});
}

Outcome UnitRun::Upgrade()
{
    if (const Outcome connected = Connect(); connected != Outcome::Done)
        return connected;
    const UpgradeRequest& upgrade = m_context.setup.upgrade;
    if (upgrade.programCode)
        m_record.sha256 = FileSha256(m_record.image).value_or("");
    if (m_presentAtStart && FindsItsWorkDone())
        return Outcome::Done;
    UpgradeRequest request = upgrade;
    if (!TakeSerial(request.serial))
        return Outcome::Failed;
    // The station checked the request at its start; the files may have changed since.
    const CheckedUpgrade checked = CheckUpgradeRequest(request);
    if (!checked.plan) {
        m_observer.Message(checked.refusal.message);
        return checked.refusal.outcome;
    }
    // What Execute runs, on this unit's worker: the checked plan, in this job.
    m_session.m_outcome = Outcome::None;
    m_session.m_report.Clear();
    const OperationResult result = RunUpgrade(m_session, m_detector, *checked.plan);
    const Outcome outcome = result.outcome == Outcome::None ? Outcome::Failed : result.outcome;
    if (outcome == Outcome::Done && result.versionCheckDue) {
        OnGetVersion(m_session);  // what the dialog's timer shows after an upgrade
        m_record.installedAfter = m_session.m_report.Get().installed;
    }
    return outcome;
}

// A transmitter still plugged in when a station restarts may have been upgraded by the last one:
// its record names this image and it holds a number this log says was burnt with this image.
bool UnitRun::FindsItsWorkDone()
{
    UnitLedger& ledger = m_context.ledger;
    const std::optional<std::uint32_t> offset = ParseHex(ledger.Offset());
    const CheckedUpgrade checked = CheckUpgradeRequest(m_context.setup.upgrade);
    if (!ledger.Enabled() || !offset || !checked.plan)
        return false;
    const std::optional<InstalledUnit> installed = ReadInstalledUnit(m_session, *offset);
    FirmwareIdRecord expected;
    expected.SetName(checked.plan->idText);
    if (!installed || installed->identityName != expected.Name())
        return false;
    const std::string serial = SerialText(installed->serialNumber);
    if (!ledger.RecordsDone(serial, m_record.sha256))
        return false;
    m_alreadyDone = true;
    m_record.serial = serial;
    m_record.serialOffset = ledger.Offset();
    m_record.installedAfter = installed->identityName;
    m_observer.Message("This transmitter already holds this image and serial number " + serial +
                       ", burnt by an earlier run of this station: it is not programmed again.");
    return true;
}

Outcome UnitRun::Connect()
{
    const ConnectionState state = m_detector.DetectTarget(TargetDetector::kDefaultAttempts);
    m_record.companyId = m_session.m_strCompanyId;
    m_record.chipId = m_session.m_strChipId;
    if (state == ConnectionState::Connected)
        return Outcome::Done;
    if (m_session.m_outcome == Outcome::NoPermission)
        return Outcome::NoPermission;  // the detector has said which node and what to do
    m_observer.Message(state == ConnectionState::NotAnswering ? "The transmitter does not answer."
                                                              : "No transmitter in USB boot mode found.");
    return Outcome::NoTarget;
}

// The number is taken, and on record, before anything is written to the transmitter.
bool UnitRun::TakeSerial(std::optional<UpgradeRequest::Serial>& serial)
{
    UnitLedger& ledger = m_context.ledger;
    if (!ledger.Enabled())
        return true;
    const SerialTake take =
        ledger.Take(UnitInFlight{{}, {}, m_port, m_usbSerial, m_record.start, m_record.image, m_record.sha256});
    if (!take.taken) {
        if (take.unavailable) {
            m_postponed = true;
            m_postponedWhy = take.error;
            return false;
        }
        m_observer.Message(take.error);
        m_stationBroken = true;
        return false;
    }
    m_serial = take.taken;
    serial = UpgradeRequest::Serial{SerialText(m_serial->number), m_serial->offset};
    m_record.serial = serial->number;
    m_record.serialOffset = serial->offset;
    m_context.observer.UnitSerial(m_port, serial->number);
    return true;
}

void UnitRun::CheckImageUnchanged()
{
    if (m_record.sha256.empty() || FileSha256(m_record.image) == m_record.sha256)
        return;
    m_record.warnings.emplace_back(
        "The image file changed while this unit was programmed: which bytes it got is not known.");
    m_record.sha256.clear();
}

void UnitRun::Finish(Outcome outcome, Clock::TimePoint started)
{
    const OperationReport::Facts facts = m_session.m_report.Get();
    m_record.end = UtcTimeText(std::chrono::system_clock::now());
    m_record.seconds = std::chrono::duration<double>(m_session.Time().Now() - started).count();
    m_record.installedBefore = facts.installedBefore;
    m_record.warnings.insert(m_record.warnings.begin(), facts.warnings.begin(), facts.warnings.end());
    CheckImageUnchanged();
    m_record.messages = m_observer.Shown();
    m_record.outcome = m_alreadyDone ? kAlreadyDoneOutcome : OutcomeName(outcome);
    m_record.exitCode = m_context.setup.exitCodeFor ? m_context.setup.exitCodeFor(outcome) : 1;

    // Burnt only once its block read back holding the number: an erase or a write that failed
    // leaves no number there.
    m_record.serialBurnt = m_serial && std::find(facts.readBack.begin(), facts.readBack.end(),
                                                 FlashPartName(FlashPart::SerialNumber)) != facts.readBack.end();

    const EndKept kept = m_context.ledger.End(m_record, m_serial ? m_serial->ticket : 0);
    m_stationBroken = m_stationBroken || !kept.kept;
    if (!kept.notice.empty())
        m_context.observer.Notice(kept.notice);
    m_context.observer.UnitEnded(m_record, kept.kept);
    EndRecording(outcome == Outcome::Done, m_record.exitCode);
    m_ended(m_port, UnitEnd{outcome == Outcome::Done, m_stationBroken});
}

// A unit that ended well leaves no recording unless all are kept; one that failed keeps its own,
// and one whose station was killed keeps what was recorded up to then.
void UnitRun::EndRecording(bool ok, int exitStatus)
{
    if (!m_recorder)
        return;
    const std::vector<std::string> shown = m_observer.Shown();
    m_recorder->End(exitStatus, shown.empty() ? std::string() : shown.back());
    if (ok && !m_context.setup.recordAll) {
        std::error_code ignored;
        std::filesystem::remove(m_recorder->Path(), ignored);
    }
}
