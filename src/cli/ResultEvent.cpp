/*
 * Turns the facts of a run into one JSON object for programs. The exit code alone decides success,
 * and fields that do not apply are left out rather than set to null, so a reader has to test for
 * them.
 */
#include "cli/ResultEvent.h"

#include "cli/CommandTable.h"
#include "cli/ExitCode.h"

#include <cmath>
#include <optional>

namespace {

bool ChangesFlash(const std::string& command)
{
    return command == cli_command::kUpgrade || command == cli_command::kWriteId;
}

// Bytes that are known to have arrived: verified ones for an upgrade, the whole dump or image
// once it is done.
std::optional<std::int64_t> Bytes(const OutcomeFacts& facts, bool ok)
{
    // An upgrade gives its count even after a failure; dump and sram give theirs only on success,
    // since their sizes alone do not prove that the bytes arrived.
    if (facts.command == cli_command::kUpgrade)
        return facts.report.verifiedBytes;
    if (facts.command == cli_command::kDump && ok)
        return facts.dumpSize;
    if (facts.command == cli_command::kSram && ok)
        return facts.imageSize;
    return std::nullopt;
}

}  // namespace

JsonObject ResultEvent(const OutcomeFacts& facts, int exitCode)
{
    const bool ok = exitCode == kExitDone;
    const OperationReport::Facts& report = facts.report;
    JsonObject result{{"event", "result"}, {"ok", ok}, {"exit", exitCode}, {"operation", facts.command}};
    if (!facts.image.empty())
        result["image"] = facts.image;
    if (!report.installedBefore.empty())
        result["installed_before"] = report.installedBefore;
    if (!facts.installedAfter.empty())
        result["installed_after"] = facts.installedAfter;
    if (!facts.dumpFile.empty())
        result["file"] = facts.dumpFile;
    if (const std::optional<std::int64_t> bytes = Bytes(facts, ok))
        result["bytes"] = *bytes;
    // Rounded to whole milliseconds: 3.14159 becomes 3.142.
    if (facts.operationRan)
        result["seconds"] = std::round(facts.seconds * 1000.0) / 1000.0;
    if (facts.serialBurnt)
        result["serial_burnt"] = *facts.serialBurnt;
    if (facts.nextSerial)
        result["next_serial"] = *facts.nextSerial;
    // For these commands the list is present even when it is empty, which tells that nothing was
    // written.
    if (ChangesFlash(facts.command))
        result["written"] = report.written;
    // The cause is given only for a failed run, as lastMessage may be filled after a success too.
    if (!ok) {
        if (const std::string failure = FailureText(facts); !failure.empty())
            result["failure"] = failure;
        if (const std::string advice = AdviceFor(facts); !advice.empty())
            result["advice"] = advice;
    }
    result["warnings"] = report.warnings;
    return result;
}
