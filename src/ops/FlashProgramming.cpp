#include "ops/FlashProgramming.h"

#include "boot/daverivur.h"
#include "ops/CompareBuffers.h"
#include "ops/EndingText.h"
#include "ops/FlashPlan.h"
#include "ops/ImageStream.h"
#include "ops/ProgressPercent.h"
#include "ops/RawFile.h"
#include "session/Format.h"
#include "session/OperationScope.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kEraseBlock = 65536;
constexpr std::size_t kWriteChunk = 16384;
constexpr std::size_t kBufferSize = 65536;  // one erase block, one read-back chunk
constexpr int kReadyAttempts = 101;
constexpr int kFirstAddressAttempts = 101;
constexpr auto kReadyLimit = 60s;
constexpr auto kErasePollPause = 50ms;
// A block erase takes well under a second; a status that stays busy longer means the device hangs.
constexpr auto kEraseStatusLimit = 30s;
constexpr auto kWritePause = 10ms;
// Longest image whose length, with a prefix, still fits the 32-bit counts of the phase.
constexpr std::int64_t kLongestImage = std::numeric_limits<std::int32_t>::max() - kEraseBlock;

constexpr const char* kCheckFile = "Please Check your file!";
constexpr const char* kCompareError = "Compare Error!!";
constexpr const char* kNotReady = "Download fail! Reboot target please!";
constexpr const char* kNeverReady =
    "Download fail! Reboot target please!\n(The transmitter answers, but its flash loader is not ready.)";
constexpr const char* kNotReadyInTime =
    "Download fail! Reboot target please!\n(The transmitter answers, but its flash loader did not become ready within "
    "60 seconds.)";
// Failures the phase reports with no message of its own; the ending texts still name them.
constexpr const char* kAddressFailed = "Set Address FAILED";
constexpr const char* kReadFailed = "Read FAILED";

enum class PhaseKind { Code, Data };

// How a phase ended, before the code phase turns it into a PhaseResult and the data phase into
// its last text.
enum class PhaseEnd {
    Verified,  // written, final status 0, read-back equal
    Rejected,  // final status not 0: nothing compared
    Mismatch,  // the read-back differs
    Failed,  // any other failure
};

struct Ending {
    PhaseEnd end;
    Outcome outcome;
};

std::int64_t CeilDiv(std::int64_t value, std::int64_t divisor)
{
    return (value + divisor - 1) / divisor;
}

class FlashPhase {
public:
    FlashPhase(TargetSession& session, PhaseKind kind, std::string imagePath, std::optional<std::uint64_t> allowedEnd,
               std::optional<std::int64_t> plannedLength, std::uint32_t dataStart = 0)
        : m_session(session),
          m_observer(session.Observer()),
          m_trace(session.Trace()),
          m_kind(kind),
          m_imagePath(std::move(imagePath)),
          m_allowedEnd(allowedEnd),
          m_plannedLength(plannedLength),
          m_dataStart(dataStart),
          m_device(session.Device()),
          m_chunk(kBufferSize, 0),
          m_readBack(kBufferSize, 0),
          m_firstBlock(IsData() ? kBufferSize : 0, 0),
          m_lastBlock(IsData() ? kBufferSize : 0, 0),
          m_scratch(kScratchReplyLength, 0)
    {
    }

    Ending Run();
    // The text of the failure that ended the phase (empty when it did not fail).
    [[nodiscard]] const std::string& FailureText() const { return m_failure; }

private:
    [[nodiscard]] bool IsData() const { return m_kind == PhaseKind::Data; }
    [[nodiscard]] const char* PartName() const
    {
        return FlashPartName(IsData() ? FlashPart::DataImage : FlashPart::CodeImage);
    }
    std::optional<Ending> OpenImage();
    std::optional<Ending> TakeDataStart();
    std::optional<Ending> RefuseUnusableImage();
    std::optional<Ending> WaitUntilReady();
    std::optional<Ending> SetFirstAddress();
    std::optional<Ending> ReadKeptBlocks();
    void CheckStatusBeforeErase();
    std::optional<Ending> EraseBlocks();
    // Polls the status until the erase of `block` (1-based) ended; the bar stays where it is.
    bool WaitForErase(std::int64_t block);
    void ShowEraseProgress(std::int64_t block);
    bool SetWriteAddress();
    std::optional<Ending> WriteImage();
    std::optional<Ending> CheckFinalStatus();
    Ending CompareWithFile();
    std::optional<std::uint32_t> CheckDataStart();
    void PlaceKeptBytes();
    // The data phase's own ending text for a difference.
    [[nodiscard]] const char* MismatchText() const { return IsData() ? "Data Compare fail" : nullptr; }
    [[nodiscard]] std::uint32_t LastBlockAddress() const
    {
        return m_firstAddress + static_cast<std::uint32_t>((m_blocks - 1) * kEraseBlock);
    }

    // What a report shows: a message box, an empty progress text, the progress bar back at 0.
    struct Report {
        const char* message = nullptr;
        bool clearText = false;
        bool resetProgress = false;
    };
    void Show(const Report& report);
    // A failure that ends the phase, named by `text` or else by its message.
    Ending Fail(const Report& report, Outcome outcome, PhaseEnd end = PhaseEnd::Failed, const char* text = nullptr);
    // A failure the phase reports and goes on after: the read-back still decides.
    void Warn(const Report& report);

    TargetSession& m_session;
    OperationObserver& m_observer;
    TraceSink& m_trace;
    const PhaseKind m_kind;
    const std::string m_imagePath;
    const std::optional<std::uint64_t> m_allowedEnd;  // the flash plan's end of this image's blocks
    const std::optional<std::int64_t> m_plannedLength;  // the image's length when the plan was checked
    const std::uint32_t m_dataStart;  // the data image's flash offset, as planned
    const DeviceHandle m_device;

    std::vector<std::uint8_t> m_chunk;
    std::vector<std::uint8_t> m_readBack;
    std::vector<std::uint8_t> m_firstBlock;  // the block the data image starts in, as it was
    std::vector<std::uint8_t> m_lastBlock;  // the block it ends in, when that is another one
    std::vector<std::uint8_t> m_scratch;
    std::array<std::uint8_t, kStatusReplyLength> m_reply{};

    RawFile m_file;
    std::int64_t m_fileLength = 0;
    std::uint32_t m_prefixLength = 0;  // p: bytes of the first block kept before the image
    std::uint32_t m_firstAddress = kFlashStart;  // A
    std::int64_t m_total = 0;  // T
    std::int64_t m_blocks = 0;  // N
    std::span<const std::uint8_t> m_before;  // kept bytes before the image
    std::span<const std::uint8_t> m_after;  // kept bytes after it, to the end of its last block
    std::string m_failure;
};

void FlashPhase::Show(const Report& report)
{
    if (report.message)
        m_observer.Message(report.message);
    if (report.clearText)
        m_observer.Step("");
    if (report.resetProgress)
        m_observer.Progress(0);
}

Ending FlashPhase::Fail(const Report& report, Outcome outcome, PhaseEnd end, const char* text)
{
    Show(report);
    if (const char* failure = text ? text : report.message) {
        m_failure = failure;
        m_session.m_report.SetFailure(failure);
    }
    return {end, outcome};
}

void FlashPhase::Warn(const Report& report)
{
    Show(report);
    m_session.m_report.AddWarning(report.message);
}

Ending FlashPhase::Run()
{
    if (auto ending = OpenImage())
        return *ending;
    if (IsData()) {
        if (auto ending = TakeDataStart())
            return *ending;
    }
    m_total = m_fileLength + m_prefixLength;
    if (IsData())
        m_trace.Write(Format("file_len=%d\n", static_cast<int>(m_total)));
    if (auto ending = RefuseUnusableImage())
        return *ending;
    m_blocks = CeilDiv(m_total, kEraseBlock);
    if (!IsData() && !m_device)
        return Fail({.message = "No Device Handle"}, Outcome::NoTarget);
    if (auto ending = WaitUntilReady())
        return *ending;
    if (auto ending = SetFirstAddress())
        return *ending;
    CheckStatusBeforeErase();
    if (auto ending = EraseBlocks())
        return *ending;
    if (!SetWriteAddress())
        return Fail({}, Outcome::Failed, PhaseEnd::Failed, IsData() ? "Set Data Address FAILED" : kAddressFailed);
    if (auto ending = WriteImage())
        return *ending;
    if (auto ending = CheckFinalStatus())
        return *ending;
    return CompareWithFile();
}

std::optional<Ending> FlashPhase::OpenImage()
{
    if (const int error = m_file.OpenForReading(m_imagePath); error != 0) {
        const std::string text = OpenErrorText(error);
        return Fail({.message = text.c_str()}, Outcome::BadInput);
    }
    m_fileLength = std::max<std::int64_t>(m_file.Length(), 0);
    return std::nullopt;
}

std::optional<std::uint32_t> FlashPhase::CheckDataStart()
{
    const std::uint32_t start = m_dataStart;
    m_session.m_dataStartAddr = static_cast<std::int32_t>(start);
    m_trace.Write(Format("SeriesOffset =%x\n", start));
    // The whole range must stay inside the flash: past its end the address wraps around into SRAM.
    if (const std::string refusal = DataRangeRefusal(start, m_fileLength); !refusal.empty()) {
        Fail({.message = refusal.c_str()}, Outcome::Refused);
        return std::nullopt;
    }
    return start;
}

std::optional<Ending> FlashPhase::TakeDataStart()
{
    const std::optional<std::uint32_t> start = CheckDataStart();
    if (!start)
        return Ending{PhaseEnd::Failed, Outcome::Refused};
    m_prefixLength = *start % static_cast<std::uint32_t>(kEraseBlock);
    return std::nullopt;
}

std::optional<Ending> FlashPhase::RefuseUnusableImage()
{
    // An empty image has nothing to write: erasing for it would only destroy what the flash holds.
    if (m_fileLength == 0 || m_fileLength > kLongestImage)
        return Fail({.message = kCheckFile}, Outcome::BadInput);
    // The file changed since the plan was checked: it is not the image the plan was made for, and
    // its blocks could reach what the plan protects.
    if (m_plannedLength && m_fileLength != *m_plannedLength)
        return Fail({.message = kCheckFile}, Outcome::BadInput);
    const std::uint64_t firstBlock = IsData() ? (m_dataStart & 0xFFFF0000u) : 0;
    if (m_allowedEnd &&
        firstBlock + static_cast<std::uint64_t>(CeilDiv(m_total, kEraseBlock) * kEraseBlock) > *m_allowedEnd)
        return Fail({.message = kCheckFile}, Outcome::BadInput);
    return std::nullopt;
}

std::optional<Ending> FlashPhase::WaitUntilReady()
{
    Clock& clock = m_session.Time();
    const Clock::TimePoint started = clock.Now();
    bool answered = false;
    bool timeUp = false;
    for (int attempt = 0; attempt < kReadyAttempts && !timeUp; ++attempt) {
        answered = IbrQueryReady(m_device, m_trace, m_reply) || answered;
        if (m_reply[0] == kLoaderReady)
            return std::nullopt;
        // Each query may wait out its own time-out: the attempts alone could last many minutes.
        timeUp = clock.Now() - started >= kReadyLimit;
    }
    const char* message = !answered ? kNotReady : timeUp ? kNotReadyInTime : kNeverReady;
    return Fail({.message = message, .clearText = true}, Outcome::NoTarget);
}

std::optional<Ending> FlashPhase::SetFirstAddress()
{
    if (!IsData()) {
        for (int attempt = 0; attempt < kFirstAddressAttempts; ++attempt) {
            if (IbrSetFlashStartShort(m_device, m_reply))
                return std::nullopt;
        }
        return Fail({.message = kAddressFailed, .clearText = true}, Outcome::Failed);
    }
    const std::optional<std::uint32_t> start = CheckDataStart();
    if (!start)
        return Ending{PhaseEnd::Failed, Outcome::Refused};
    m_firstAddress = (*start & 0xFFFF0000u) + kFlashStart;
    return ReadKeptBlocks();
}

// Reads the blocks the data image starts and ends in, so that what they hold around the image
// goes back after the erase.
std::optional<Ending> FlashPhase::ReadKeptBlocks()
{
    const Report addressFailed{.message = "Set Data Address FAILED", .clearText = true};
    if (!IbrSetAddress(m_device, m_firstAddress, m_scratch))
        return Fail(addressFailed, Outcome::Failed);
    if (!IbrRead(m_device, m_trace, kBufferSize, m_firstBlock))
        return Fail({.clearText = true}, Outcome::Failed, PhaseEnd::Failed, kReadFailed);
    PlaceKeptBytes();
    if (m_blocks > 1 && !m_after.empty()) {
        if (!IbrSetAddress(m_device, LastBlockAddress(), m_scratch))
            return Fail(addressFailed, Outcome::Failed);
        if (!IbrRead(m_device, m_trace, kBufferSize, m_lastBlock))
            return Fail({.clearText = true}, Outcome::Failed, PhaseEnd::Failed, kReadFailed);
    }
    if (!IbrSetAddress(m_device, m_firstAddress, m_scratch))
        return Fail(addressFailed, Outcome::Failed);
    return std::nullopt;
}

void FlashPhase::PlaceKeptBytes()
{
    // The image ends `end` bytes into its last block; the rest of that block is kept.
    const auto end = static_cast<std::size_t>(m_total - (m_blocks - 1) * kEraseBlock);
    const std::vector<std::uint8_t>& last = m_blocks > 1 ? m_lastBlock : m_firstBlock;
    m_before = std::span<const std::uint8_t>(m_firstBlock).first(m_prefixLength);
    m_after = std::span<const std::uint8_t>(last).subspan(end);
}

void FlashPhase::CheckStatusBeforeErase()
{
    if (!IbrGetStatus(m_device, m_trace, m_reply))
        Warn({.message = "Get Status FAILED#2", .clearText = true, .resetProgress = true});
}

std::optional<Ending> FlashPhase::EraseBlocks()
{
    // A front end that is closing asked every operation to stop before it changes the flash.
    if (!m_session.Guard().OpenWriteWindow())
        return Fail({}, Outcome::Failed, PhaseEnd::Failed, kStoppedBeforeWriting);
    m_observer.BeginStep("Block Erasing ...", 0);
    m_session.m_report.AddWritten(PartName());
    for (std::int64_t block = 1; block <= m_blocks; ++block) {
        m_trace.Write("Send CMD_Block EraseSetting ...\n");
        if (!IbrBlockErase(m_device, m_reply))
            return Fail({.message = "Block Erase FAILED", .resetProgress = true}, Outcome::Failed);
        m_trace.Write("CMD_GetStatus to check if erase finished ...\n");
        ShowEraseProgress(block);
        m_observer.ExchangeFields(true);
        // A block whose status cannot be had is reported; the next block is erased all the same.
        if (!WaitForErase(block))
            Warn({.message = "Get Status FAILED", .clearText = true, .resetProgress = true});
        m_trace.Write("\n");
    }
    return std::nullopt;
}

void FlashPhase::ShowEraseProgress(std::int64_t block)
{
    const int percent = static_cast<int>(100 * block / m_blocks);
    m_observer.ProgressBytes(percent, block * kEraseBlock, m_blocks * kEraseBlock);
}

bool FlashPhase::WaitForErase(std::int64_t block)
{
    Clock& clock = m_session.Time();
    const Clock::TimePoint started = clock.Now();
    bool answered = IbrGetStatus(m_device, m_trace, m_reply);
    while (answered && m_reply[0] != 0) {
        if (clock.Now() - started >= kEraseStatusLimit)
            return false;
        m_trace.Write("...");
        clock.Sleep(kErasePollPause);
        ShowEraseProgress(block);
        m_observer.ExchangeFields(true);
        answered = IbrGetStatus(m_device, m_trace, m_reply);
    }
    return answered;
}

bool FlashPhase::SetWriteAddress()
{
    if (!IsData())
        return IbrSetFlashStart(m_device, m_scratch);
    m_trace.Write(Format("Set Start Address %x\n", m_firstAddress));
    return IbrSetAddress(m_device, m_firstAddress, m_scratch);
}

std::optional<Ending> FlashPhase::WriteImage()
{
    m_session.Time().Sleep(kWritePause);
    // The erase ended at 100 %: the writing starts its own count.
    m_observer.BeginStep("SPI Flash Chip Erase...", 0);
    if (IsData())
        m_trace.Write(Format("Total Length = %d , Block Size =%d ,Loop= %d\n", static_cast<int>(m_total),
                             static_cast<int>(kWriteChunk),
                             static_cast<int>(CeilDiv(m_total, static_cast<std::int64_t>(kWriteChunk)))));
    const char* label = IsData() ? "Write DATA to SPI Flash ..." : "Write CODE to SPI Flash ...";
    ImageStream stream(m_before, m_file, m_fileLength, m_after);
    const std::int64_t whole = stream.CompareTotal();
    std::int64_t remaining = stream.WriteTotal();
    std::int64_t written = 0;
    const std::span<std::uint8_t> chunk = std::span(m_chunk).first(kWriteChunk);
    do {
        m_trace.Write("Send CMD_IbrWrite...\n");
        m_observer.Step(label);
        if (IsData())
            m_trace.Write(Format("t_count=%d\n", static_cast<int>(stream.BeforeLeft())));
        const std::size_t length = stream.NextWrite(chunk);
        if (length == 0) {
            // The image got shorter since it was measured: never send an empty write.
            return Fail({.message = kCheckFile, .resetProgress = true}, Outcome::BadInput);
        }
        remaining -= static_cast<std::int64_t>(length);
        written += static_cast<std::int64_t>(length);
        if (!IbrWrite(m_device, m_trace, chunk.first(length))) {
            // The write failed: the status names that, not a completion.
            m_observer.Message("Write fail");
            m_observer.BeginStep("Write fail", 0);
            return Fail({}, Outcome::Failed, PhaseEnd::Failed, "Write fail");
        }
        m_observer.ProgressBytes(ProgressPercent(written, whole), std::min(written, whole), whole);
    } while (remaining > 0);
    return std::nullopt;
}

std::optional<Ending> FlashPhase::CheckFinalStatus()
{
    m_file.Close();
    m_trace.Write("CMD_IbrGetSTS\n");
    if (!IbrGetStatus(m_device, m_trace, m_reply))
        return Fail({.message = "Get STS fail", .resetProgress = true}, Outcome::Failed);
    switch (m_reply[0]) {
    case 0: m_observer.Progress(100); return std::nullopt;
    case 2:
        m_observer.Progress(0);
        return Fail({.message = "Write data to SPI Flash failed!!!\nBecause signature is not match."}, Outcome::Failed,
                    PhaseEnd::Rejected);
    default:
        m_observer.Step("Get Unknown status");
        return Fail({.message = "Write Data to SPI Flash Failed "}, Outcome::Failed, PhaseEnd::Rejected);
    }
}

Ending FlashPhase::CompareWithFile()
{
    std::fill(m_readBack.begin(), m_readBack.end(), 0);
    const bool addressed =
        IsData() ? IbrSetAddress(m_device, m_firstAddress, m_scratch) : IbrSetFlashStart(m_device, m_scratch);
    if (!addressed)
        return Fail({}, Outcome::Failed, PhaseEnd::Failed, IsData() ? "Set Data Address FAILED" : kAddressFailed);
    if (const int error = m_file.OpenForReading(m_imagePath); error != 0) {
        const std::string text = OpenErrorText(error);
        return Fail({.message = text.c_str()}, Outcome::BadInput);
    }
    m_observer.BeginStep("Data Compare...", 0);
    const std::int64_t fileLength = std::max<std::int64_t>(m_file.Length(), 0);
    ImageStream stream(m_before, m_file, fileLength, m_after);
    const std::int64_t whole = stream.CompareTotal();
    if (IsData()) {
        m_trace.Write(Format("file.GetLength()=%d\n", static_cast<int>(fileLength)));
        m_trace.Write(Format("rest_len=%d\n", static_cast<int>(whole)));
    }
    // The filler is compared too, but is no part of what the progress counts.
    std::int64_t rest = whole + stream.FillerLength();
    std::int64_t verified = 0;
    do {
        const ImageStream::Piece piece = stream.NextCompare(m_chunk);
        if (piece.fromFile && IsData())
            m_trace.Write(Format("Read=%d\n", static_cast<int>(piece.count)));
        // The file got shorter while it was compared: it no longer is what the flash holds.
        if (piece.fileEnded || (piece.count == 0 && rest > 0))
            return Fail({.message = kCompareError}, Outcome::Failed, PhaseEnd::Mismatch, MismatchText());
        rest -= static_cast<std::int64_t>(piece.count);
        // Only bytes that arrived are compared: a short or failed read ends the phase.
        if (piece.count > 0 && !IbrRead(m_device, m_trace, static_cast<std::uint32_t>(piece.count), m_readBack))
            return Fail({}, Outcome::Failed, PhaseEnd::Failed, kReadFailed);
        if (!CompareBuffers(m_chunk, m_readBack, static_cast<std::ptrdiff_t>(piece.count), m_trace))
            return Fail({.message = kCompareError}, Outcome::Failed, PhaseEnd::Mismatch, MismatchText());
        const bool filler = verified >= whole;
        verified = std::min(verified + static_cast<std::int64_t>(piece.count), whole);
        if (filler)
            continue;
        if (IsData())
            m_trace.Write(Format("rest_len=%d\n", static_cast<int>(rest)));
        m_observer.ProgressBytes(ProgressPercent(verified, whole), verified, whole);
    } while (rest > 0);
    m_observer.Progress(100);
    m_file.Close();
    m_session.m_report.AddVerifiedBytes(fileLength);
    return {PhaseEnd::Verified, Outcome::Done};
}

}  // namespace

PhaseResult ProgramCodeImage(TargetSession& session, const FilePaths& paths, const FlashPlan* plan,
                             std::optional<std::int64_t> plannedLength)
{
    std::optional<std::uint64_t> allowedEnd;
    if (plan) {
        if (const auto range = plan->RangeOf(FlashPart::CodeImage))
            allowedEnd = range->end;
    }
    FlashPhase phase(session, PhaseKind::Code, paths.codePath, allowedEnd, plannedLength);
    const Ending ending = phase.Run();
    session.m_outcome = ending.outcome;
    switch (ending.end) {
    case PhaseEnd::Verified: return PhaseResult::Continue;
    case PhaseEnd::Rejected:
    case PhaseEnd::Mismatch: return PhaseResult::Finish;
    case PhaseEnd::Failed: break;
    }
    return PhaseResult::Abort;
}

void ProgramDataImage(TargetSession& session, const std::string& path, std::uint32_t start, const FlashPlan* plan,
                      std::optional<std::int64_t> plannedLength)
{
    OperationObserver& observer = session.Observer();
    observer.Progress(0);
    OperationScope scope(session);
    if (!session.Device()) {
        observer.Message("No Device Handle");
        session.m_report.SetFailure("No Device Handle");
        session.m_outcome = Outcome::NoTarget;
        return;
    }
    std::optional<std::uint64_t> allowedEnd;
    if (plan) {
        if (const auto range = plan->RangeOf(FlashPart::DataImage))
            allowedEnd = range->end;
    }
    FlashPhase phase(session, PhaseKind::Data, path, allowedEnd, plannedLength, start);
    const Ending ending = phase.Run();
    session.m_outcome = ending.outcome;
    switch (ending.end) {
    case PhaseEnd::Verified:
        scope.FreeControls();
        observer.Step("Complete!");
        break;
    case PhaseEnd::Rejected:
        // The loader refused the image: no completion to announce, the refusal stays in view.
        scope.FreeControls();
        observer.Step(StatusLine(phase.FailureText()));
        break;
    case PhaseEnd::Mismatch:
        scope.FreeControls();
        observer.Step("Data Compare fail");
        break;
    case PhaseEnd::Failed: break;
    }
}
