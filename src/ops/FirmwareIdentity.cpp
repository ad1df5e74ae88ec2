#include "FirmwareIdentity.h"

#include "ControlIds.h"
#include "FirmwareIdRecord.h"
#include "FlashPlan.h"
#include "OperationScope.h"
#include "daverivur.h"

#include <vector>

namespace {

constexpr std::uint32_t kVersionReadLength = 64;
constexpr std::uint32_t kHexReadLength = 20;

constexpr const char* kDifferentDevice =
    "This device is not compatible using with this firmware!\n"
    "(Please check your device and make sure this is a <Transmitter>)\n"
    "Continue to upgrade?";
constexpr const char* kOlderFile = "Update File Version is old!\nContinue to upgrade?";

// The handle test: false (and the report) when there is no device.
bool HasDevice(TargetSession& session, const DeviceHandle& device)
{
    if (device)
        return true;
    session.Controls().MessageBox("No Device Handle");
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
    session.Controls().MessageBox(failure);
    session.m_report.SetFailure(failure);
    if (resetProgress)
        session.Controls().SetProgress(0);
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

// The checks before a rewrite; the outcome of a refusal, or Done when the rewrite may go on.
Outcome CheckBeforeWriting(ControlMap& controls, const FirmwareIdRecord& record, const std::string& fileName)
{
    if (!record.HasProductPrefix() && !controls.AskOkCancel(kDifferentDevice))
        return Outcome::Refused;
    if (VersionNumber(fileName) < record.Version() && !controls.AskOkCancel(kOlderFile))
        return Outcome::Refused;
    if (!fileName.starts_with(FirmwareIdRecord::kProductPrefix)) {
        controls.MessageBox(" Input File Error!!");
        return Outcome::BadInput;
    }
    return Outcome::Done;
}

// Erases the record's block and writes the record back; the failure's text, or null.
const char* RewriteRecord(TargetSession& session, const DeviceHandle& device, const FirmwareIdRecord& record)
{
    std::vector<std::uint8_t> scratch(kScratchReplyLength, 0);
    std::array<std::uint8_t, kStatusReplyLength> reply{};
    if (!IbrSetAddress(device, FirmwareIdRecord::kAddress, scratch))
        return "Set ID Address FAILED";
    session.Guard().OpenWriteWindow();
    session.m_report.AddWritten(FlashPartName(FlashPart::IdentityRecord));
    if (!IbrBlockErase(device, reply))
        return "Chip ID Erase FAILED";
    if (!IbrSetAddress(device, FirmwareIdRecord::kAddress, scratch))
        return "Set ID Address FAILED";
    if (!IbrWrite(device, session.Trace(), record.bytes))
        return "Write fail";
    // The record decides what the next upgrade allows: it is verified like any image.
    FirmwareIdRecord written;
    if (!IbrSetAddress(device, FirmwareIdRecord::kAddress, scratch) ||
        !IbrRead(device, session.Trace(), FirmwareIdRecord::kLength, written.bytes))
        return "Read ID FAILED";
    if (written.bytes != record.bytes)
        return "Write fail";
    return nullptr;
}

}  // namespace

void OnGetVersion(TargetSession& session)
{
    OperationScope scope(session);
    session.Controls().SetText(ctl::kInstalledVersion, "Unknown");
    const DeviceHandle device = session.Device();
    if (!HasDevice(session, device))
        return;
    std::array<std::uint8_t, kVersionReadLength> head{};
    if (!ReadRecord(session, device, head, kVersionReadLength, true))
        return;
    session.Controls().SetText(ctl::kInstalledVersion, ShownName(head));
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
    session.Controls().SetText(ctl::kIdHex, HexText(head));
    session.m_outcome = Outcome::Done;
}

void RewriteIdentityRecord(TargetSession& session, const IdentityRewrite& rewrite)
{
    OperationScope scope(session);
    ControlMap& controls = session.Controls();
    const DeviceHandle device = session.Device();
    if (!HasDevice(session, device)) {
        session.g_bUpgradeRefused = true;
        return;
    }
    FirmwareIdRecord record;
    // Without the record there is nothing to check the image against: the upgrade does not start.
    if (!ReadRecord(session, device, record.bytes, FirmwareIdRecord::kLength, false)) {
        session.g_bUpgradeRefused = true;
        return;
    }
    session.m_report.SetInstalledBefore(ShownName(record.bytes));
    if (rewrite.checkId) {
        if (const Outcome verdict = CheckBeforeWriting(controls, record, rewrite.imageName); verdict != Outcome::Done) {
            session.g_bUpgradeRefused = true;
            session.m_outcome = verdict;
            return;
        }
    }
    record.SetName(rewrite.idText);
    if (const char* failure = RewriteRecord(session, device, record)) {
        controls.MessageBox(failure);
        session.m_report.SetFailure(failure);
        session.m_outcome = Outcome::Failed;
        return;
    }
    session.m_outcome = Outcome::Done;
}

void OnWriteId(TargetSession& session)
{
    ControlMap& controls = session.Controls();
    RewriteIdentityRecord(session, IdentityRewrite{controls.IsChecked(ctl::kCheckId), controls.Text(ctl::kCodeFileName),
                                                   controls.Text(ctl::kIdText)});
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
