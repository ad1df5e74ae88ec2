/*
 * Changes four bytes of flash by reading their 64 KiB block, erasing it, writing the altered copy
 * back and comparing a second reading with that copy. Run checks the device and the offset, then
 * ReadModifyWrite carries out the steps in that order, setting the address before each. The block
 * copy in memory links the steps: it is what gets written and what the read-back is compared with.
 * A failure ends the run at once, frees the controls and leaves its text in the report and its
 * outcome in the session.
 */
#include "ops/SerialNumberBurn.h"

#include "boot/daverivur.h"
#include "ops/CompareBuffers.h"
#include "ops/FlashPlan.h"
#include "session/Format.h"
#include "session/OperationScope.h"
#include "session/TargetSession.h"

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t kBlockSize = 0x10000;
// A block goes out in four writes of this size; it must divide kBlockSize evenly, or the last
// chunk would run past the buffer.
constexpr std::uint32_t kChunkSize = 0x4000;
// The burn's failures without a message of their own; the status text still names them.
constexpr const char* kAddressFailed = "Set Address FAILED";
constexpr const char* kReadFailed = "Read FAILED";

// Serves one burn. It keeps references to the session and the scope, so both must outlive it.
class SerialBurn {
public:
    SerialBurn(TargetSession& session, OperationScope& scope, std::uint32_t number, std::uint32_t offset)
        : m_session(session),
          m_scope(scope),
          m_observer(session.Observer()),
          m_number(number),
          m_offset(offset),
          m_block(kBlockSize, 0),
          m_readBack(kBlockSize, 0),
          m_scratch(kScratchReplyLength, 0)
    {
    }

    // True comes only from the end of ReadModifyWrite. The failure paths set m_outcome; success
    // leaves it as it was.
    bool Run()
    {
        m_device = m_session.Device();
        if (!m_device) {
            m_observer.Message("No Device Handle");
            m_session.m_report.SetFailure("No Device Handle");
            return Release(Outcome::NoTarget);
        }
        // Noted before the offset is checked, so the session also holds the values of a refused
        // burn.
        m_session.m_seriesOffset = static_cast<std::int32_t>(m_offset);
        m_session.m_seriesNumber = m_number;
        m_session.Trace().Write(Format("SeriesOffset =%x\n", m_offset));
        const std::uint32_t offset = m_offset;
        // Offset 0x1FFFC gives position 0xFFFC in the block at 0x10000, and its four bytes just
        // fit. From 0x1FFFD the last byte would fall into the next block.
        m_position = offset & 0xFFFFu;
        // The four bytes must stay inside the block image, and the block inside the flash: beyond
        // it the address would wrap around into SRAM.
        if (const std::string refusal = SerialOffsetRefusal(offset); !refusal.empty())
            return Refuse(refusal, Outcome::Refused);
        // Clearing the low 16 bits finds the block's start within the flash; kFlashStart turns it
        // into an address of the target.
        m_blockStart = (offset & 0xFFFF0000u) + kFlashStart;
        m_session.Trace().Write(Format("StartAddress=0x%x\n", m_blockStart));
        return ReadModifyWrite();
    }

private:
    bool ReadModifyWrite()
    {
        if (!SetBlockAddress())
            return CommonEnding(kAddressFailed);
        // These bytes go back into the flash: only a whole reply the device owns will do.
        if (!IbrRead(m_device, m_session.Trace(), kBlockSize, m_block))
            return QuietFailure();
        if (!SetBlockAddress())
            return CommonEnding(kAddressFailed);
        std::uint8_t reply[kStatusReplyLength] = {};
        // Asked as late as possible, after the block was read and just before the erase, the first
        // command that changes the flash. A stop up to here leaves the flash as it was.
        if (!m_session.Guard().OpenWriteWindow()) {
            m_session.m_report.SetFailure(kStoppedBeforeWriting);
            return Release(Outcome::Failed);
        }
        // Recorded before the erase is sent, so that a failed erase still shows up in the report
        // as a part that was touched.
        m_session.m_report.AddWritten(FlashPartName(FlashPart::SerialNumber));
        // From here until the write has finished, the block's other bytes may exist only in
        // m_block.
        if (!IbrBlockErase(m_device, reply)) {
            m_observer.Message("Block Erase FAILED");
            m_session.m_report.SetFailure("Block Erase FAILED");
            m_observer.Progress(0);
            return Release(Outcome::Failed);
        }
        if (!SetBlockAddress())
            return CommonEnding(kAddressFailed);
        // Only four bytes of the copy change; the other 65532 go back as they were read.
        PutNumber();
        if (!WriteBlock())
            return false;
        if (!SetBlockAddress())
            return CommonEnding(kAddressFailed);
        if (!IbrRead(m_device, m_session.Trace(), kBlockSize, m_readBack))
            return QuietFailure();
        // Compares the whole block, so damage to the neighbours of the number is found as well.
        // The report below counts only the number's four bytes.
        if (!CompareBuffers(m_block, m_readBack, kBlockSize, m_session.Trace())) {
            m_observer.Message("Compare Error!!");
            return CommonEnding("Compare Error!!");
        }
        m_session.m_report.AddVerifiedBytes(4);
        m_session.m_report.AddReadBack(FlashPartName(FlashPart::SerialNumber));
        // Moves the target's address out of the flash once the work is done. A failure here still
        // makes the burn fail.
        if (!IbrSetAddress(m_device, kSramStart, m_scratch))
            return CommonEnding(kAddressFailed);
        return true;
    }

    // Each read, erase and write pass starts from here, so none depends on where the one before
    // left the target's address.
    bool SetBlockAddress() { return IbrSetAddress(m_device, m_blockStart, m_scratch); }

    void PutNumber()
    {
        // Lowest byte first: 0x12345678 is stored as 78 56 34 12.
        for (std::uint32_t i = 0; i < 4; ++i)
            m_block[m_position + i] = static_cast<std::uint8_t>(m_number >> (8 * i));
    }

    bool WriteBlock()
    {
        // The chunks start at 0, 0x4000, 0x8000 and 0xC000. No address is set between them, so the
        // loop relies on the target moving on by itself after each write.
        for (std::uint32_t chunk = 0; chunk < kBlockSize; chunk += kChunkSize) {
            if (!IbrWrite(m_device, m_session.Trace(), std::span(m_block).subspan(chunk, kChunkSize))) {
                m_observer.Message("Write fail");
                m_session.m_report.SetFailure("Write fail");
                m_observer.Step("Write fail");
                m_observer.Progress(0);
                Release(Outcome::Failed);
                m_session.Trace().Write("XXX...\n");
                return false;
            }
        }
        return true;
    }

    // A block read failed: no message, the status text stays.
    bool QuietFailure()
    {
        m_session.m_report.SetFailure(kReadFailed);
        m_scope.FreeControls();
        m_session.m_outcome = Outcome::Failed;
        return false;
    }

    // The common ending of a failure: its text in the status (never a completion).
    bool CommonEnding(const std::string& failure, Outcome outcome = Outcome::Failed)
    {
        // The same text goes to the report and to the status, so both name the same failure.
        m_session.m_report.SetFailure(failure);
        m_scope.FreeControls();
        m_observer.Step(failure);
        m_session.m_outcome = outcome;
        return false;
    }

    // Refused before anything was sent.
    bool Refuse(const std::string& message, Outcome outcome)
    {
        m_observer.Message(message);
        return CommonEnding(message, outcome);
    }

    // For failures whose text the caller has already put in the report; it shows nothing itself.
    bool Release(Outcome outcome)
    {
        m_scope.FreeControls();
        m_session.m_outcome = outcome;
        return false;
    }

    TargetSession& m_session;
    OperationScope& m_scope;
    OperationObserver& m_observer;
    const std::uint32_t m_number;
    const std::uint32_t m_offset;
    DeviceHandle m_device;
    std::vector<std::uint8_t> m_block;
    std::vector<std::uint8_t> m_readBack;
    std::vector<std::uint8_t> m_scratch;
    std::uint32_t m_position = 0;
    std::uint32_t m_blockStart = 0;
};

}  // namespace

bool BurnSerialNumber(TargetSession& session, std::uint32_t number, std::uint32_t offset)
{
    // Declared before the burn, which frees the controls through it when it fails.
    OperationScope scope(session);
    return SerialBurn(session, scope, number, offset).Run();
}
