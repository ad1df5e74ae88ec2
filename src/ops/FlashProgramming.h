#pragma once

#include "session/TargetSession.h"

#include <cstdint>
#include <optional>

struct FlashPlan;

// Programming an image into the SPI flash through the flash loader: ready wait, address, erase of
// the 64 KiB blocks the image covers (status polled every 50 ms), 16 KiB writes, final status,
// read-back comparison with the file. Both phases hold the device claim from their first command
// to their last, report to the user themselves and set session.m_outcome before they return.
// An empty image is refused ("Please Check your file!") before anything is erased.

// How the upgrade sequence goes on after the code phase.
enum class PhaseResult {
    Continue,  // written and verified: go on with the next steps
    Finish,  // refused by the loader (final status not 0) or the read-back differs: final step
    Abort,  // any other failure: end the sequence at once
};

// Programs paths.codePath from flash offset 0. Leaves m_bBusy and the control lock alone: the
// caller (the upgrade sequence) holds them and has tested the device handle; the phase tests it
// again and answers Abort with "No Device Handle" when it is empty. With the sequence's flash plan,
// an image that has grown beyond the blocks the plan gave it is refused before anything is erased.
PhaseResult ProgramCodeImage(TargetSession& session, const FilePaths& paths, const FlashPlan* plan = nullptr,
                             std::optional<std::int64_t> plannedLength = std::nullopt);

// Programs the data image at `path` from flash offset `start` (as the checked plan gives it; also
// stored in m_dataStartAddr). The blocks the image covers are read first, and what they hold
// before and after the image is written back unchanged around it (and compared with the rest).
// A range that leaves the flash window (DataRangeRefusal) is refused before anything is sent. Takes
// m_bBusy and the control lock itself and gives both back at every exit; a caller that holds them
// takes them again afterwards. Ends with the step "Complete!", "Data Compare fail" or the loader's
// refusal.
//
// Both phases note in session.m_report what they changed, the failures they went on after
// (warnings), the failure that ended them and the image bytes they verified.
// With the sequence's flash plan and the image's planned length, an image whose length changed since
// the check, or whose blocks would end past the plan's end, is refused before anything is erased.
void ProgramDataImage(TargetSession& session, const std::string& path, std::uint32_t start,
                      const FlashPlan* plan = nullptr, std::optional<std::int64_t> plannedLength = std::nullopt);
