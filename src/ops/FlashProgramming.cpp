#include "FlashProgramming.h"

#include "CompareBuffers.h"
#include "ControlIds.h"
#include "Format.h"
#include "OperationScope.h"
#include "ParseHex.h"
#include "ProgressPercent.h"
#include "RawFile.h"
#include "daverivur.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kEraseBlock = 65536;
constexpr std::size_t kWriteChunk = 16384;
constexpr std::int64_t kPage = 256;
constexpr std::size_t kBufferSize = 65536;  // one erase block, one read-back chunk
constexpr int kReadyAttempts = 101;
constexpr int kFirstAddressAttempts = 101;
constexpr auto kErasePollPause = 50ms;
// A block erase takes well under a second; a status that stays busy longer means the device hangs.
constexpr auto kEraseStatusLimit = 30s;
constexpr auto kWritePause = 10ms;
// Above this the flash address would leave the flash window (and the signed offset turn negative).
constexpr std::uint32_t kHighestDataStart = 0x7FFFFFFF;
// Longest image whose length, with a prefix, still fits the 32-bit counts of the phase.
constexpr std::int64_t kLongestImage = std::numeric_limits<std::int32_t>::max() - kEraseBlock;

constexpr const char* kCheckFile = "Please Check your file!";

enum class PhaseKind { Code, Data };

// How a phase ended, before the code phase turns it into a PhaseResult and the data phase into
// its last text.
enum class PhaseEnd {
    Verified,  // written, final status 0, read-back equal
    Rejected,  // final status not 0: nothing compared
    Mismatch,  // the read-back differs
    Failed,    // any other failure
};

struct Ending {
    PhaseEnd end;
    Outcome outcome;
};

std::int64_t RoundUpToPage(std::int64_t length)
{
    return (length + kPage - 1) / kPage * kPage;
}

std::int64_t CeilDiv(std::int64_t value, std::int64_t divisor)
{
    return (value + divisor - 1) / divisor;
}

class FlashPhase {
public:
    FlashPhase(TargetSession& session, PhaseKind kind, std::string imagePath)
        : m_session(session),
          m_controls(session.Controls()),
          m_trace(session.Trace()),
          m_kind(kind),
          m_imagePath(std::move(imagePath)),
          m_device(session.Device()),
          m_chunk(kBufferSize, 0),
          m_readBack(kBufferSize, 0),
          m_prefix(IsData() ? kBufferSize : 0, 0),
          m_scratch(kScratchReplyLength, 0)
    {
    }

    Ending Run();

private:
    [[nodiscard]] bool IsData() const { return m_kind == PhaseKind::Data; }
    std::optional<Ending> OpenImage();
    std::optional<Ending> TakeDataStart();
    std::optional<Ending> RefuseUnusableImage();
    std::optional<Ending> WaitUntilReady();
    std::optional<Ending> SetFirstAddress();
    std::optional<Ending> ReadPrefixBlock();
    void CheckStatusBeforeErase();
    std::optional<Ending> EraseBlocks();
    bool WaitForErase(int percent);
    bool SetWriteAddress();
    std::optional<Ending> WriteImage();
    std::size_t FillWriteChunk();
    std::optional<Ending> CheckFinalStatus();
    Ending CompareWithFile();
    std::optional<std::uint32_t> ReadDataStart();
    // What a failure shows: a message box, an empty progress text, the progress bar back at 0.
    struct Report {
        const char* message = nullptr;
        bool clearText = false;
        bool resetProgress = false;
    };
    void Show(const Report& report);

    TargetSession& m_session;
    ControlMap& m_controls;
    TraceSink& m_trace;
    const PhaseKind m_kind;
    const std::string m_imagePath;
    const DeviceHandle m_device;

    std::vector<std::uint8_t> m_chunk;
    std::vector<std::uint8_t> m_readBack;
    std::vector<std::uint8_t> m_prefix;
    std::vector<std::uint8_t> m_scratch;
    std::array<std::uint8_t, kStatusReplyLength> m_reply{};

    RawFile m_file;
    std::int64_t m_fileLength = 0;
    std::uint32_t m_prefixLength = 0;        // p: bytes of the first block kept before the image
    std::uint32_t m_firstAddress = kFlashStart;  // A
    std::int64_t m_total = 0;                // T
    std::int64_t m_blocks = 0;               // N
    std::size_t m_prefixLeft = 0;
    std::size_t m_prefixPosition = 0;
};

void FlashPhase::Show(const Report& report)
{
    if (report.message)
        m_controls.MessageBox(report.message);
    if (report.clearText)
        m_controls.SetText(ctl::kProgressText, "");
    if (report.resetProgress)
        m_controls.SetProgress(0);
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
    if (!IsData() && !m_device) {
        Show({.message = "No Device Handle"});
        return {PhaseEnd::Failed, Outcome::NoTarget};
    }
    if (auto ending = WaitUntilReady())
        return *ending;
    if (auto ending = SetFirstAddress())
        return *ending;
    CheckStatusBeforeErase();
    if (auto ending = EraseBlocks())
        return *ending;
    if (!SetWriteAddress())
        return {PhaseEnd::Failed, Outcome::Failed};
    if (auto ending = WriteImage())
        return *ending;
    if (auto ending = CheckFinalStatus())
        return *ending;
    return CompareWithFile();
}

std::optional<Ending> FlashPhase::OpenImage()
{
    if (const int error = m_file.OpenForReading(m_imagePath); error != 0) {
        m_controls.MessageBox(OpenErrorText(error));
        return Ending{PhaseEnd::Failed, Outcome::BadInput};
    }
    m_fileLength = std::max<std::int64_t>(m_file.Length(), 0);
    return std::nullopt;
}

std::optional<std::uint32_t> FlashPhase::ReadDataStart()
{
    m_session.m_strScratch = m_controls.Text(ctl::kDataAddress);
    const std::uint32_t start = ParseHex(m_session.m_strScratch);
    m_session.m_dataStartAddr = static_cast<std::int32_t>(start);
    m_trace.Write(Format("SeriesOffset =%x\n", start));
    if (start > kHighestDataStart) {
        m_controls.MessageBox("Start Address must be below 0x80000000");
        return std::nullopt;
    }
    return start;
}

std::optional<Ending> FlashPhase::TakeDataStart()
{
    const std::optional<std::uint32_t> start = ReadDataStart();
    if (!start)
        return Ending{PhaseEnd::Failed, Outcome::Refused};
    m_prefixLength = *start % static_cast<std::uint32_t>(kEraseBlock);
    return std::nullopt;
}

std::optional<Ending> FlashPhase::RefuseUnusableImage()
{
    // An empty image has nothing to write: erasing for it would only destroy what the flash holds.
    if (m_fileLength == 0 || m_fileLength > kLongestImage) {
        m_controls.MessageBox(kCheckFile);
        return Ending{PhaseEnd::Failed, Outcome::BadInput};
    }
    return std::nullopt;
}

std::optional<Ending> FlashPhase::WaitUntilReady()
{
    for (int attempt = 0; attempt < kReadyAttempts; ++attempt) {
        IbrQueryReady(m_device, m_trace, m_reply);
        if (m_reply[0] == kLoaderReady)
            return std::nullopt;
    }
    Show({.message = "Download fail! Reboot target please!", .clearText = true});
    return Ending{PhaseEnd::Failed, Outcome::NoTarget};
}

std::optional<Ending> FlashPhase::SetFirstAddress()
{
    if (!IsData()) {
        for (int attempt = 0; attempt < kFirstAddressAttempts; ++attempt) {
            if (IbrSetFlashStartShort(m_device, m_reply))
                return std::nullopt;
        }
        Show({.message = "Set Address FAILED", .clearText = true});
        return Ending{PhaseEnd::Failed, Outcome::Failed};
    }
    const std::optional<std::uint32_t> start = ReadDataStart();
    if (!start)
        return Ending{PhaseEnd::Failed, Outcome::Refused};
    m_firstAddress = (*start & 0xFFFF0000u) + kFlashStart;
    return ReadPrefixBlock();
}

std::optional<Ending> FlashPhase::ReadPrefixBlock()
{
    if (!IbrSetAddress(m_device, m_firstAddress, m_scratch)) {
        Show({.message = "Set Data Address FAILED", .clearText = true});
        return Ending{PhaseEnd::Failed, Outcome::Failed};
    }
    if (!IbrRead(m_device, kBufferSize, m_prefix)) {
        Show({.clearText = true});
        return Ending{PhaseEnd::Failed, Outcome::Failed};
    }
    if (!IbrSetAddress(m_device, m_firstAddress, m_scratch)) {
        Show({.message = "Set Data Address FAILED", .clearText = true});
        return Ending{PhaseEnd::Failed, Outcome::Failed};
    }
    return std::nullopt;
}

void FlashPhase::CheckStatusBeforeErase()
{
    if (!IbrGetStatus(m_device, m_reply))
        Show({.message = "Get Status FAILED#2", .clearText = true, .resetProgress = true});
}

std::optional<Ending> FlashPhase::EraseBlocks()
{
    m_controls.SetText(ctl::kProgressText, "Block Erasing ...");
    for (std::int64_t block = 1; block <= m_blocks; ++block) {
        m_trace.Write("Send CMD_Block EraseSetting ...\n");
        m_session.Guard().OpenWriteWindow();
        if (!IbrBlockErase(m_device, m_reply)) {
            Show({.message = "Block Erase FAILED", .resetProgress = true});
            return Ending{PhaseEnd::Failed, Outcome::Failed};
        }
        m_trace.Write("CMD_GetStatus to check if erase finished ...\n");
        const int percent = static_cast<int>(100 * block / m_blocks);
        m_controls.SetProgress(percent);
        m_controls.UpdateData(true);
        // A block whose status cannot be had is reported; the next block is erased all the same.
        if (!WaitForErase(percent))
            Show({.message = "Get Status FAILED", .clearText = true, .resetProgress = true});
        m_trace.Write("\n");
    }
    return std::nullopt;
}

bool FlashPhase::WaitForErase(int percent)
{
    Clock& clock = m_session.Time();
    const Clock::TimePoint started = clock.Now();
    bool answered = IbrGetStatus(m_device, m_reply);
    while (answered && m_reply[0] != 0) {
        if (clock.Now() - started >= kEraseStatusLimit)
            return false;
        m_trace.Write("...");
        clock.Sleep(kErasePollPause);
        m_controls.SetProgress(percent);
        m_controls.UpdateData(true);
        answered = IbrGetStatus(m_device, m_reply);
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

std::size_t FlashPhase::FillWriteChunk()
{
    std::size_t length = 0;
    if (m_prefixLeft > 0) {
        length = std::min(m_prefixLeft, kWriteChunk);
        std::memcpy(m_chunk.data(), m_prefix.data() + m_prefixPosition, length);
        m_prefixPosition += length;
        m_prefixLeft -= length;
    } else {
        length = m_file.ReadUpTo(std::span(m_chunk).first(kWriteChunk));
        if (length == 0)
            return 0;
    }
    if (length < kWriteChunk) {
        std::fill(m_chunk.begin() + static_cast<std::ptrdiff_t>(length),
                  m_chunk.begin() + static_cast<std::ptrdiff_t>(kWriteChunk), 0);
        length = static_cast<std::size_t>(RoundUpToPage(static_cast<std::int64_t>(length)));
    }
    return length;
}

std::optional<Ending> FlashPhase::WriteImage()
{
    m_session.Time().Sleep(kWritePause);
    m_controls.SetText(ctl::kProgressText, "SPI Flash Chip Erase...");
    if (IsData())
        m_trace.Write(Format("Total Length = %d , Block Size =%d ,Loop= %d\n", static_cast<int>(m_total),
                             static_cast<int>(kWriteChunk),
                             static_cast<int>(CeilDiv(m_total, static_cast<std::int64_t>(kWriteChunk)))));
    const char* label = IsData() ? "Write DATA to SPI Flash ..." : "Write CODE to SPI Flash ...";
    std::int64_t remaining = RoundUpToPage(m_total);
    std::int64_t written = 0;
    m_prefixLeft = m_prefixLength;
    m_prefixPosition = 0;
    do {
        m_trace.Write("Send CMD_IbrWrite...\n");
        m_controls.SetText(ctl::kProgressText, label);
        if (IsData())
            m_trace.Write(Format("t_count=%d\n", static_cast<int>(m_prefixLeft)));
        const std::size_t length = FillWriteChunk();
        if (length == 0) {
            // The image got shorter since it was measured: never send an empty write.
            Show({.message = kCheckFile, .resetProgress = true});
            return Ending{PhaseEnd::Failed, Outcome::BadInput};
        }
        remaining -= static_cast<std::int64_t>(length);
        written += static_cast<std::int64_t>(length);
        if (!IbrWrite(m_device, m_trace, std::span<const std::uint8_t>(m_chunk).first(length))) {
            m_controls.MessageBox("Write fail");
            m_controls.SetText(ctl::kProgressText, "Complete");
            m_controls.SetProgress(0);
            return Ending{PhaseEnd::Failed, Outcome::Failed};
        }
        m_controls.SetProgress(ProgressPercent(written, m_total));
    } while (remaining > 0);
    return std::nullopt;
}

std::optional<Ending> FlashPhase::CheckFinalStatus()
{
    m_file.Close();
    m_trace.Write("CMD_IbrGetSTS\n");
    if (!IbrGetStatus(m_device, m_reply)) {
        Show({.message = "Get STS fail", .resetProgress = true});
        return Ending{PhaseEnd::Failed, Outcome::Failed};
    }
    switch (m_reply[0]) {
    case 0:
        m_controls.SetProgress(100);
        return std::nullopt;
    case 2:
        m_controls.SetProgress(0);
        m_controls.MessageBox("Write data to SPI Flash failed!!!\nBecause signature is not match.");
        return Ending{PhaseEnd::Rejected, Outcome::Failed};
    default:
        m_controls.SetText(ctl::kProgressText, "Get Unknown status");
        m_controls.MessageBox("Write Data to SPI Flash Failed ");
        return Ending{PhaseEnd::Rejected, Outcome::Failed};
    }
}

Ending FlashPhase::CompareWithFile()
{
    std::fill(m_readBack.begin(), m_readBack.end(), 0);
    m_controls.SetProgress(0);
    const bool addressed =
        IsData() ? IbrSetAddress(m_device, m_firstAddress, m_scratch) : IbrSetFlashStart(m_device, m_scratch);
    if (!addressed)
        return {PhaseEnd::Failed, Outcome::Failed};
    if (const int error = m_file.OpenForReading(m_imagePath); error != 0) {
        m_controls.MessageBox(OpenErrorText(error));
        return {PhaseEnd::Failed, Outcome::BadInput};
    }
    m_controls.SetProgress(0);
    m_controls.SetText(ctl::kProgressText, "Data Compare...");
    const std::int64_t fileLength = std::max<std::int64_t>(m_file.Length(), 0);
    const std::int64_t whole = fileLength + m_prefixLength;
    if (IsData()) {
        m_trace.Write(Format("file.GetLength()=%d\n", static_cast<int>(fileLength)));
        m_trace.Write(Format("rest_len=%d\n", static_cast<int>(whole)));
    }
    std::int64_t rest = whole;
    std::int64_t verified = 0;
    bool firstPass = true;
    do {
        std::size_t count = 0;
        if (firstPass && m_prefixLength > 0) {
            std::memcpy(m_chunk.data(), m_prefix.data(), m_prefixLength);
            count = m_prefixLength;
        } else {
            count = m_file.ReadUpTo(m_chunk);
            if (IsData())
                m_trace.Write(Format("Read=%d\n", static_cast<int>(count)));
        }
        firstPass = false;
        if (count == 0 && rest > 0) {
            // The file got shorter while it was compared: it no longer is what the flash holds.
            m_controls.MessageBox("Compare Error!!");
            return {PhaseEnd::Mismatch, Outcome::Failed};
        }
        rest -= static_cast<std::int64_t>(count);
        if (count > 0 && !IbrRead(m_device, static_cast<std::uint32_t>(count), m_readBack))
            return {PhaseEnd::Failed, Outcome::Failed};
        if (!CompareBuffers(m_chunk, m_readBack, static_cast<std::ptrdiff_t>(count), m_trace)) {
            m_controls.MessageBox("Compare Error!!");
            return {PhaseEnd::Mismatch, Outcome::Failed};
        }
        verified += static_cast<std::int64_t>(count);
        if (IsData())
            m_trace.Write(Format("rest_len=%d\n", static_cast<int>(rest)));
        m_controls.SetProgress(ProgressPercent(verified, whole));
    } while (rest > 0);
    m_controls.SetProgress(100);
    m_file.Close();
    return {PhaseEnd::Verified, Outcome::Done};
}

}  // namespace

PhaseResult ProgramCodeImage(TargetSession& session, const FilePaths& paths)
{
    FlashPhase phase(session, PhaseKind::Code, paths.codePath);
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

void ProgramDataImage(TargetSession& session, const FilePaths& paths)
{
    ControlMap& controls = session.Controls();
    controls.SetProgress(0);
    OperationScope scope(session);
    if (!session.Device()) {
        controls.MessageBox("No Device Handle");
        session.m_outcome = Outcome::NoTarget;
        return;
    }
    FlashPhase phase(session, PhaseKind::Data, paths.dataPath);
    const Ending ending = phase.Run();
    session.m_outcome = ending.outcome;
    switch (ending.end) {
    case PhaseEnd::Verified:
    case PhaseEnd::Rejected:
        scope.FreeControls();
        controls.SetText(ctl::kProgressText, "Complete!");
        break;
    case PhaseEnd::Mismatch:
        scope.FreeControls();
        controls.SetText(ctl::kProgressText, "Data Compare fail");
        break;
    case PhaseEnd::Failed: break;
    }
}
