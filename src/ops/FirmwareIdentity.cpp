#include "ops/FirmwareIdentity.h"

#include "boot/daverivur.h"
#include "ops/FirmwareIdRecord.h"
#include "ops/FlashPlan.h"
#include "session/OperationScope.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint32_t kVersionReadLength = 64;
constexpr std::uint32_t kHexReadLength = 20;
constexpr std::size_t kBlockWriteChunk = 16384;

constexpr const char* kDifferentDevice = "This device is not compatible using with this firmware!\n"
                                         "(Please check your device and make sure this is a <Transmitter>)\n"
                                         "Continue to upgrade?";
constexpr const char* kOlderFile = "Update File Version is old!\nContinue to upgrade?";

// The handle test: false (and the report) when there is no device.
bool HasDevice(TargetSession& session, const DeviceHandle& device)
{
    if (device)
        return true;
    session.Observer().Message("No Device Handle");
    session.m_report.SetFailure("No Device Handle");
    g_nExitCode = -1;
    session.m_outcome = Outcome::NoTarget;
    return false;
}

// Reads `length` bytes of the record into `buffer`; reports a failure with `addressFailure` or
// "Read ID FAILED", and resets the progress bar when asked to.
bool ReadRecord(TargetSession& session, const DeviceHandle& device, std::span<std::uint8_t> buffer,
                std::uint32_t length, bool resetProgress)
{
    std::vector<std::uint8_t> scratch(kScratchReplyLength, 0);
    const char* failure = nullptr;
    if (!IbrSetAddress(device, FirmwareIdRecord::kAddress, scratch))
        failure = "Set Address FAILED";
    else if (!IbrRead(device, session.Trace(), length, buffer))
        failure = "Read ID FAILED";
    if (!failure)
        return true;
    session.Observer().Message(failure);
    session.m_report.SetFailure(failure);
    if (resetProgress)
        session.Observer().Progress(0);
    session.m_outcome = Outcome::Failed;
    return false;
}

std::string HexText(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// The checks before a rewrite, with the step's verdict for each refusal.
IdentityStep CheckBeforeWriting(OperationObserver& observer, const FirmwareIdRecord& record,
                                const std::string& fileName, bool rewrite)
{
    if (!record.HasProductPrefix() && !observer.Ask(kDifferentDevice))
        return IdentityStep::OtherDevice;
    // Without a rewrite no code is written: there is no version to go back from.
    if (!rewrite)
        return IdentityStep::Checked;
    if (VersionNumber(fileName) < record.Version() && !observer.Ask(kOlderFile))
        return IdentityStep::Refused;
    if (!fileName.starts_with(FirmwareIdRecord::kProductPrefix)) {
        observer.Message(" Input File Error!!");
        return IdentityStep::BadName;
    }
    return IdentityStep::Written;
}

// Erases the record's block and writes `block` back into it (the record alone, or the whole block
// with the bytes it held around the record), then reads it back; the failure's text, or null.
const char* RewriteBlock(TargetSession& session, const DeviceHandle& device, std::span<const std::uint8_t> block)
{
    std::vector<std::uint8_t> scratch(kScratchReplyLength, 0);
    std::array<std::uint8_t, kStatusReplyLength> reply{};
    if (!IbrSetAddress(device, FirmwareIdRecord::kAddress, scratch))
        return "Set ID Address FAILED";
    // A front end that is closing asked every operation to stop before it changes the flash.
    if (!session.Guard().OpenWriteWindow())
        return kStoppedBeforeWriting;
    session.m_report.AddWritten(FlashPartName(FlashPart::IdentityRecord));
    if (!IbrBlockErase(device, reply))
        return "Chip ID Erase FAILED";
    if (!IbrSetAddress(device, FirmwareIdRecord::kAddress, scratch))
        return "Set ID Address FAILED";
    for (std::size_t at = 0; at < block.size(); at += kBlockWriteChunk)
        if (!IbrWrite(device, session.Trace(), block.subspan(at, std::min(kBlockWriteChunk, block.size() - at))))
            return "Write fail";
    // The record decides what the next upgrade allows: it is verified like any image.
    std::vector<std::uint8_t> written(block.size(), 0);
    if (!IbrSetAddress(device, FirmwareIdRecord::kAddress, scratch) ||
        !IbrRead(device, session.Trace(), static_cast<std::uint32_t>(written.size()), written))
        return "Read ID FAILED";
    if (!std::equal(written.begin(), written.end(), block.begin()))
        return "Write fail";
    return nullptr;
}

}  // namespace

void OnGetVersion(TargetSession& session)
{
    OperationScope scope(session);
    session.m_report.SetInstalled("Unknown");
    session.Observer().Fact(OperationFact::Installed, "Unknown");
    const DeviceHandle device = session.Device();
    if (!HasDevice(session, device))
        return;
    std::array<std::uint8_t, kVersionReadLength> head{};
    if (!ReadRecord(session, device, head, kVersionReadLength, true))
        return;
    session.m_report.SetInstalled(ShownName(head));
    session.Observer().Fact(OperationFact::Installed, ShownName(head));
    session.m_outcome = Outcome::Done;
}

void OnReadIdHex(TargetSession& session)
{
    OperationScope scope(session);
    const DeviceHandle device = session.Device();
    if (!HasDevice(session, device))
        return;
    std::array<std::uint8_t, kHexReadLength> head{};
    if (!ReadRecord(session, device, head, kHexReadLength, true))
        return;
    session.m_report.SetIdentityHex(HexText(head));
    session.Observer().Fact(OperationFact::IdentityHex, HexText(head));
    session.m_outcome = Outcome::Done;
}

IdentityStep RewriteIdentityRecord(TargetSession& session, const IdentityRewrite& rewrite)
{
    OperationScope scope(session);
    OperationObserver& observer = session.Observer();
    // A text that does not fit is refused as it is: the record never names what nobody typed.
    if (const std::string refusal = IdTextRefusal(rewrite.idText); rewrite.rewrite && !refusal.empty()) {
        observer.Message(refusal);
        session.m_report.SetFailure(refusal);
        session.m_outcome = Outcome::BadInput;
        return IdentityStep::Failed;
    }
    const DeviceHandle device = session.Device();
    if (!HasDevice(session, device)) {
        session.g_bUpgradeRefused = true;
        return IdentityStep::Failed;
    }
    // On its own the step keeps what the record's block holds besides the record (a long code
    // image's bytes, a data image, a serial number): it reads the whole block first. Inside the
    // upgrade everything else in that block is written after this step, so the record is enough.
    std::vector<std::uint8_t> block(rewrite.keepBlock ? kFlashBlockSize : FirmwareIdRecord::kLength, 0);
    // Without the record there is nothing to check the image against: the upgrade does not start.
    if (!ReadRecord(session, device, block, static_cast<std::uint32_t>(block.size()), false)) {
        session.g_bUpgradeRefused = true;
        return IdentityStep::Failed;
    }
    FirmwareIdRecord record;
    std::copy_n(block.begin(), FirmwareIdRecord::kLength, record.bytes.begin());
    session.m_report.SetInstalledBefore(ShownName(record.bytes));
    if (rewrite.checkId) {
        const IdentityStep verdict = CheckBeforeWriting(observer, record, rewrite.imageName, rewrite.rewrite);
        if (verdict != IdentityStep::Written && verdict != IdentityStep::Checked) {
            session.g_bUpgradeRefused = true;
            session.m_outcome = verdict == IdentityStep::BadName ? Outcome::BadInput : Outcome::Refused;
            return verdict;
        }
    }
    if (!rewrite.rewrite) {
        session.m_outcome = Outcome::Done;
        return IdentityStep::Checked;
    }
    record.SetName(rewrite.idText);
    std::copy(record.bytes.begin(), record.bytes.end(), block.begin());
    if (const char* failure = RewriteBlock(session, device, block)) {
        if (std::string_view(failure) != kStoppedBeforeWriting)
            observer.Message(failure);
        session.m_report.SetFailure(failure);
        session.m_outcome = Outcome::Failed;
        return IdentityStep::Failed;
    }
    session.m_outcome = Outcome::Done;
    return IdentityStep::Written;
}

OperationResult WriteIdentity(TargetSession& session, const WriteIdPlan& plan)
{
    const OperationStart start(session);
    session.g_bUpgradeRefused = false;
    session.m_report.Clear();
    IdentityRewrite rewrite{plan.checkId, plan.imageName, plan.idText};
    rewrite.keepBlock = true;
    RewriteIdentityRecord(session, rewrite);
    return ResultOf(session, start,
                    session.g_bUpgradeRefused ? std::optional<Outcome>(Outcome::Refused) : std::nullopt);
}

OperationResult ReadInfo(TargetSession& session)
{
    const OperationStart start(session);
    OnGetVersion(session);
    const Outcome version = session.m_outcome;
    OnReadIdHex(session);
    return ResultOf(session, start, version != Outcome::Done ? std::optional<Outcome>(version) : std::nullopt);
}

OperationResult ReadIdentity(TargetSession& session)
{
    const OperationStart start(session);
    OnReadIdHex(session);
    return ResultOf(session, start);
}

bool PostIfIdle(TargetSession& session, std::string_view key, void (*operation)(TargetSession&))
{
    if (session.m_bBusy)
        return false;
    return session.PostJob([&session, operation] { operation(session); }, key);
}

bool OnVersionTimer(TargetSession& session)
{
    return PostIfIdle(session, kVersionJob, OnGetVersion);
}
