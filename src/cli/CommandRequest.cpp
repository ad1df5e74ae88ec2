/*
 * Translates the parsed options into the requests that the operations check. CheckInputs picks the
 * check by command, and UpgradeRequestOf is shared, so the early check and the later run of an
 * upgrade start from the same request.
 */
#include "cli/CommandRequest.h"

#include "cli/ByteCount.h"
#include "cli/CommandTable.h"
#include "ops/OperationInputs.h"

#include <filesystem>

std::optional<PlanRefusal> CheckInputs(const CliOptions& options)
{
    if (options.command == cli_command::kUpgrade) {
        const CheckedUpgrade checked = CheckUpgradeRequest(UpgradeRequestOf(options));
        if (!checked.plan)
            return checked.refusal;
        return std::nullopt;
    }
    if (options.command == cli_command::kSram)
        return CheckSramImage(options.image);
    // The size goes along both parsed and as typed, so a refusal can quote what the user wrote.
    if (options.command == cli_command::kDump)
        return CheckDumpRequest(
            DumpRequest{options.dumpFile, ParseByteCount(options.dumpSize), options.dumpSize, options.force});
    if (options.command == cli_command::kWriteId) {
        const std::string name = std::filesystem::path(options.image).filename().string();
        return CheckWriteIdRequest(name, !options.noCheckId, options.idText.value_or(name));
    }
    // The commands that only read have no input to check.
    return std::nullopt;
}

UpgradeRequest UpgradeRequestOf(const CliOptions& options)
{
    UpgradeRequest request;
    request.image = options.image;
    request.programCode = !options.noCode;
    request.loader = options.loader;
    request.dataFile = options.dataFile;
    request.dataAddress = options.dataAddress.value_or("");
    if (options.serial)
        request.serial = UpgradeRequest::Serial{*options.serial, options.serialOffset};
    request.checkId = !options.noCheckId;
    request.idText = options.idText;
    return request;
}

std::int64_t DumpSize(const CliOptions& options)
{
    // "64K" gives 65536. Text that cannot be read gives 0 instead of an error, because FactsOf
    // also calls this after a dump was refused for its size.
    return ParseByteCount(options.dumpSize).value_or(0);
}
