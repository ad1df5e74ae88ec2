/*
 * Loads a program file into the target's SRAM, checks it there and starts it. DownloadToSram asks
 * for the loader's state, then runs one SramDownload under an operation scope and builds the
 * result from the session. Run goes through write, compare and execute, and stops at the first
 * stage that does not end in Done, so a program that failed the comparison is not started. The
 * write and the compare each open the file anew and begin at the start of SRAM, which is why the
 * address is set before both.
 */
#include "ops/SramDownload.h"

#include "boot/daverivur.h"
#include "ops/CompareBuffers.h"
#include "ops/ProgressPercent.h"
#include "ops/RawFile.h"
#include "session/Format.h"
#include "session/OperationScope.h"

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Also the size of m_chunk, and so the most that one read of the file can bring.
constexpr std::size_t kChunk = 4096;
constexpr std::size_t kGranule = 256;
constexpr std::size_t kReadBackSize = 65536;
constexpr auto kPause = 500ms;

// Serves one download. The write and compare stages share m_chunk, and the compare stage refills
// it from the file.
class SramDownload {
public:
    SramDownload(TargetSession& session, std::string path)
        : m_session(session),
          m_observer(session.Observer()),
          m_trace(session.Trace()),
          m_path(std::move(path)),
          m_device(session.Device()),
          m_chunk(kChunk, 0),
          m_readBack(kReadBackSize, 0),
          m_scratch(kScratchReplyLength, 0)
    {
    }

    Outcome Run();

private:
    bool SetSramStart();
    Outcome WriteImage();
    Outcome CompareImage();
    Outcome Execute();

    TargetSession& m_session;
    OperationObserver& m_observer;
    TraceSink& m_trace;
    const std::string m_path;
    const DeviceHandle m_device;
    std::vector<std::uint8_t> m_chunk;  // zeroed once: a short chunk carries what earlier ones left
    std::vector<std::uint8_t> m_readBack;
    std::vector<std::uint8_t> m_scratch;
};

// Reports its end through the return value; DownloadToSram stores it in the session.
Outcome SramDownload::Run()
{
    if (!m_device) {
        m_observer.Message("No Device Handle");
        return Outcome::NoTarget;
    }
    m_session.Time().Sleep(kPause);
    if (!SetSramStart())
        return Outcome::Failed;
    if (const Outcome written = WriteImage(); written != Outcome::Done)
        return written;
    // The writes went forward from the start of SRAM, and the read-back must begin there again.
    if (!SetSramStart())
        return Outcome::Failed;
    if (const Outcome compared = CompareImage(); compared != Outcome::Done)
        return compared;
    return Execute();
}

bool SramDownload::SetSramStart()
{
    if (IbrSetSramStart(m_device, m_scratch))
        return true;
    m_observer.Status("Send IBR SetAddress CMD Failed");
    return false;
}

// Writes the file chunk by chunk from the address set before. No address is sent in between, so
// the target has to advance by itself.
Outcome SramDownload::WriteImage()
{
    RawFile file;
    if (const int error = file.OpenForReading(m_path); error != 0) {
        m_observer.Message(OpenErrorText(error));
        return Outcome::BadInput;
    }
    // Measured on the open file, since it may have changed after CheckSramImage saw it. A length
    // of -1, when it cannot be told, is caught by the test for an empty file.
    const std::int64_t size = file.Length();
    if (size > kLargestSramImage) {
        m_observer.Message("File Size is larger than 32K!!!");
        return Outcome::BadInput;
    }
    // Nothing written would start whatever SRAM held before.
    if (size <= 0) {
        m_observer.Message("Please Check your file!!");
        return Outcome::BadInput;
    }
    m_session.Time().Sleep(kPause);
    // Rounds up so that a short last chunk counts: 5000 bytes give (5000 + 4095) / 4096 = 2.
    const std::int64_t chunks = (size + static_cast<std::int64_t>(kChunk) - 1) / static_cast<std::int64_t>(kChunk);
    std::int64_t done = 0;
    for (std::int64_t chunk = 0; chunk < chunks; ++chunk) {
        m_trace.Write("Write Data to SRAM\n");
        const std::size_t count = file.ReadUpTo(m_chunk);
        if (count == 0)
            break;  // the file got shorter since it was measured
        done += static_cast<std::int64_t>(count);
        // Counts the file's own bytes, not the padding, and is shown before the chunk is sent.
        m_observer.ProgressBytes(ProgressPercent(done, size), done, size);
        // For a file of 5000 bytes the second chunk holds 904 and is sent as 1024.
        const std::size_t length = SramWriteLength(count);
        m_trace.Write(Format("Write len=%d\n", static_cast<int>(length)));
        if (!IbrWrite(m_device, m_trace, std::span<const std::uint8_t>(m_chunk).first(length))) {
            m_observer.Message("Write fail");
            m_observer.Status("Ready");
            return Outcome::Failed;
        }
    }
    return Outcome::Done;
}

// Compares SRAM with the file as it is now, not with a copy kept from writing, so a file changed
// in between fails here.
Outcome SramDownload::CompareImage()
{
    RawFile file;
    if (file.OpenForReading(m_path) != 0) {
        m_observer.Message("Please check selected path is exist !");
        return Outcome::BadInput;
    }
    m_observer.BeginStep("Data Compare...", 0);
    m_session.Time().Sleep(kPause);
    // Length gives -1 when it cannot tell; the limit keeps the totals and the progress from going
    // negative.
    const std::int64_t total = std::max<std::int64_t>(file.Length(), 0);
    std::int64_t rest = total;
    std::int64_t verified = 0;
    std::fill(m_readBack.begin(), m_readBack.end(), 0);
    m_trace.Write(Format("file_len=%d\n", static_cast<int>(total)));
    // Runs until the measured length is used up. With 5000 bytes rest goes to 904 and then to -0,
    // that is 0, which ends the loop.
    do {
        const std::size_t count = file.ReadUpTo(m_chunk);
        m_trace.Write(Format("len=%d\n", static_cast<int>(count)));
        verified += static_cast<std::int64_t>(count);
        rest -= static_cast<std::int64_t>(count);
        m_trace.Write(Format("rest_len=%d\n", static_cast<int>(rest)));
        if (count == 0 && rest > 0) {
            // The file got shorter while it was compared: it no longer is what SRAM holds.
            m_trace.Write("Compare Error !\n");
            return Outcome::Failed;
        }
        // Asks for the file's bytes only, so the padding written after a short last chunk is not
        // compared.
        if (count > 0 && !IbrRead(m_device, m_trace, static_cast<std::uint32_t>(count), m_readBack)) {
            m_trace.Write("Get File Data Failed !\n");
            return Outcome::Failed;
        }
        if (!CompareBuffers(m_chunk, m_readBack, static_cast<std::ptrdiff_t>(count), m_trace)) {
            m_trace.Write("Compare Error !\n");
            return Outcome::Failed;
        }
        m_observer.ProgressBytes(ProgressPercent(verified, total), verified, total);
    } while (rest >= 1);
    return Outcome::Done;
}

// Reached only after a clean comparison. The status shows the target as gone before the command is
// sent, because the started program takes it out of boot mode.
Outcome SramDownload::Execute()
{
    m_observer.Step("Complete!");
    m_session.Time().Sleep(kPause);
    m_observer.Status("Disconnected");
    m_trace.Write("OK");
    m_trace.Write("Execute\n");
    // A failure here still makes the operation fail, although the image was written and compared.
    if (!IbrExecute(m_device, m_scratch)) {
        m_observer.Message("Send Execute CMD Failed");
        return Outcome::Failed;
    }
    m_observer.BeginStep("Complete! Executing ...", 100);
    m_session.Time().Sleep(kPause);
    return Outcome::Done;
}

}  // namespace

// For 904 bytes: 904 + 256 - 136 = 1024. The longest short chunk, 4095, gives 4096, so the length
// never passes the end of the chunk buffer.
std::size_t SramWriteLength(std::size_t n)
{
    return n == kChunk ? n : n + kGranule - n % kGranule;
}

OperationResult DownloadToSram(TargetSession& session, const SramPlan& plan)
{
    // Taken before the ready query, so the reported seconds include it.
    const OperationStart start(session);
    session.m_outcome = Outcome::None;
    IbrQueryReady(session.Device(), session.Trace(), session.m_reply);
    // Only sets the flag and never clears it, unlike QueryLoaderRunning: a reboot already due
    // stays due.
    if (session.m_reply[0] == kLoaderReady)
        session.m_bNeedReboot = true;
    {
        // The inner block ends the scope before the result is built, so the session is no longer
        // busy by then.
        OperationScope scope(session);
        SramDownload download(session, plan.image);
        session.m_outcome = download.Run();
    }
    return ResultOf(session, start);
}
