#include "ops/FlashDump.h"

#include "boot/daverivur.h"
#include "ops/ProgressPercent.h"
#include "platform/ReplacingFile.h"
#include "session/Format.h"
#include "session/OperationScope.h"

#include <cctype>
#include <chrono>
#include <limits>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kChunk = 4096;
constexpr std::size_t kReadBufferSize = 65536;
constexpr auto kPause = 500ms;
constexpr const char* kSaveFailed = "Read Data and Save FAILED\n";
constexpr const char* kDumpSizeRefused = "Please Check Read Data Size Value";

// Reads the flash chunk by chunk into the file; false when a read or a file write fails.
bool TransferChunks(TargetSession& session, const DeviceHandle& device, ReplacingFile& file, std::int32_t total)
{
    OperationObserver& observer = session.Observer();
    TraceSink& trace = session.Trace();
    std::vector<std::uint8_t> buffer(kReadBufferSize, 0);
    std::int32_t done = 0;
    std::int32_t remaining = total;
    do {
        observer.Step("Downloading SPI Data...");
        const std::int32_t chunk = remaining > kChunk ? kChunk : remaining;
        remaining -= chunk;
        trace.Write(Format("Len=%d\n", chunk));
        done += chunk;
        if (!IbrRead(device, trace, static_cast<std::uint32_t>(chunk), buffer)) {
            trace.Write("Get File Data Failed !\n");
            return false;
        }
        // A full disk must not pass for a saved dump.
        if (!file.Write(std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(chunk)))) {
            trace.Write("Write File Failed !\n");
            return false;
        }
        observer.ProgressBytes(ProgressPercentSingle(done, total), done, total);
    } while (remaining > 0);
    return true;
}

}  // namespace

std::optional<std::int32_t> ParseDumpSize(std::string_view text)
{
    std::size_t position = 0;
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
        ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-'))
        negative = text[position++] == '-';
    std::int64_t value = 0;
    bool anyDigit = false;
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    for (; position < text.size() && std::isdigit(static_cast<unsigned char>(text[position])); ++position) {
        anyDigit = true;
        value = value * 10 + (text[position] - '0');
        if (value > kLargest)
            return std::nullopt;
    }
    if (!anyDigit || negative || value == 0)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

namespace {

// Past the flash's end there is nothing to read.
bool SizeFits(std::int64_t size)
{
    return size > 0 && size <= static_cast<std::int64_t>(kFlashSize);
}

}  // namespace

bool DumpFlashToFile(TargetSession& session, const DumpPlan& plan)
{
    OperationObserver& observer = session.Observer();
    if (!SizeFits(plan.size)) {
        observer.Message(kDumpSizeRefused);
        session.m_outcome = Outcome::BadInput;
        return false;
    }
    const auto total = static_cast<std::int32_t>(plan.size);
    observer.BeginStep("Open File to write...", 0);
    // The bytes go into a file beside the destination, which takes its place only once the whole
    // dump is in it: a failed dump leaves an existing file as it was and no partial one behind.
    const mode_t mode = ReplacementMode(plan.file);
    ReplacingFile file;
    if (file.Create(plan.file) != 0) {
        observer.Message("Please check selected path is exist!!!");
        observer.Progress(0);
        session.m_outcome = Outcome::BadInput;
        return false;
    }
    if (!TransferChunks(session, session.Device(), file, total)) {
        session.m_outcome = Outcome::Failed;
        return false;
    }
    if (!file.Commit(mode)) {
        session.Trace().Write("Write File Failed !\n");
        session.m_outcome = Outcome::Failed;
        return false;
    }
    observer.BeginStep("Downloading SPI Data...OK", 100);
    session.Time().Sleep(kPause);
    observer.Step("Complete!");
    session.m_outcome = Outcome::Done;
    return true;
}

namespace {

// The whole dump, in the operation's scope: true when every byte was saved.
bool DumpSpiFlash(TargetSession& session, const DumpPlan& plan)
{
    OperationObserver& observer = session.Observer();
    // The size is checked before the first command: a refused dump sends nothing.
    if (!SizeFits(plan.size)) {
        observer.Message(kDumpSizeRefused);
        session.m_outcome = Outcome::BadInput;
        return false;
    }
    const DeviceHandle device = session.Device();
    std::array<std::uint8_t, kStatusReplyLength> reply{};
    if (!IbrSetFlashStartShort(device, reply)) {
        observer.Message("Set Address FAILED");
        observer.Progress(0);
        session.m_outcome = device ? Outcome::Failed : Outcome::NoTarget;
        return false;
    }
    if (!DumpFlashToFile(session, plan)) {
        observer.Message(kSaveFailed);
        observer.Progress(0);
        session.Trace().Write(kSaveFailed);
        return false;
    }
    session.Trace().Write("Read Data and Save OK\n");
    return true;
}

}  // namespace

OperationResult DumpFlash(TargetSession& session, const DumpPlan& plan)
{
    const OperationStart start(session);
    session.m_outcome = Outcome::None;
    {
        OperationScope scope(session);
        DumpSpiFlash(session, plan);
    }
    return ResultOf(session, start);
}
