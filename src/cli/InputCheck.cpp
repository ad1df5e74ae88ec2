/*
 * Checks a command's input before the transmitter is involved and returns the first refusal found,
 * as a message with an outcome. CheckInputs picks the check by command name: an upgrade goes
 * through the shared plan check, the other commands through the helpers here. An empty optional
 * means no objection. UpgradeRequestOf and DumpSize turn the same options into values for the
 * operation.
 */
#include "InputCheck.h"

#include "ByteCount.h"
#include "SramDownload.h"
#include "UpgradePlan.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

using Check = std::optional<InputRefusal>;

Check Refuse(std::string message, Outcome outcome = Outcome::BadInput)
{
    return InputRefusal{std::move(message), outcome};
}

std::string ErrorText(int error)
{
    // Takes an errno value, so refusals made here, such as EISDIR, read like those the system
    // reports.
    return std::error_code(error, std::generic_category()).message();
}

std::string FileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// A file the operation reads: there, a regular file (a folder or a pipe has no length to check),
// and not empty.
Check ReadableFile(const std::string& path, const std::string& role)
{
    const std::string name = role.empty() ? path : path + " (" + role + ")";
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &status) != 0)
        return Refuse(name + ": " + ErrorText(errno));
    if (S_ISDIR(status.st_mode))
        return Refuse(name + ": " + ErrorText(EISDIR));
    if (!S_ISREG(status.st_mode))
        return Refuse(name + ": not a regular file");
    if (status.st_size == 0)
        return Refuse(name + ": the file is empty");
    return std::nullopt;
}

Check SramImage(const std::string& path)
{
    if (Check file = ReadableFile(path, ""))
        return file;
    std::error_code error;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path, error));
    // A failed size query is no refusal here. An image of exactly kLargestSramImage bytes still
    // fits.
    if (!error && size > kLargestSramImage)
        return Refuse(path + ": " + std::to_string(size) + " bytes, more than the " +
                      std::to_string(kLargestSramImage) + " that SRAM takes");
    return std::nullopt;
}

Check ImageName(const CliOptions& options)
{
    if (std::optional<PlanRefusal> refusal = ImageNameRefusal(FileNameOf(options.image), !options.noCheckId))
        return Refuse(refusal->message, refusal->outcome);
    return std::nullopt;
}

Check Dump(const CliOptions& options)
{
    namespace fs = std::filesystem;
    const fs::path file(options.dumpFile);
    std::error_code error;
    // symlink_status looks at the link itself, so even a link whose target is gone counts as
    // existing and needs --force.
    const fs::file_status status = fs::symlink_status(file, error);
    if (fs::is_directory(status))
        return Refuse(options.dumpFile + ": " + ErrorText(EISDIR));
    if (fs::exists(status) && !options.force)
        return Refuse(options.dumpFile + " exists; --force replaces it", Outcome::Refused);
    // A bare name such as "dump.bin" has an empty parent path, which stands for the current
    // folder.
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (!fs::is_directory(folder, error))
        return Refuse(options.dumpFile + ": the folder " + folder.string() + " does not exist");
    const std::optional<std::int64_t> size = ParseByteCount(options.dumpSize);
    if (!size)
        return Refuse("--size " + options.dumpSize +
                      ": not a number of bytes (decimal, or 0x and hexadecimal digits; K for KiB, M for MiB)");
    // The limit is the largest 32-bit signed value, so 0x7fffffff passes and 0x80000000 is
    // refused, as is 0.
    if (*size <= 0 || *size > std::numeric_limits<std::int32_t>::max())
        return Refuse("--size " + options.dumpSize + ": from 1 byte to " +
                      std::to_string(std::numeric_limits<std::int32_t>::max()) + " bytes");
    return std::nullopt;
}

}  // namespace

std::optional<InputRefusal> CheckInputs(const CliOptions& options)
{
    if (options.command == "upgrade") {
        // Only the refusal matters here; the plan itself is dropped.
        const CheckedUpgrade checked = CheckUpgradeRequest(UpgradeRequestOf(options));
        if (!checked.plan)
            return Refuse(checked.refusal.message, checked.refusal.outcome);
        return std::nullopt;
    }
    if (options.command == "sram")
        return SramImage(options.image);
    if (options.command == "dump")
        return Dump(options);
    if (options.command == "write-id")
        return ImageName(options);
    // Commands without a check of their own pass.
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
    // The offset travels only with a serial number; without one, request.serial keeps its default.
    if (options.serial)
        request.serial = UpgradeRequest::Serial{*options.serial, options.serialOffset};
    request.checkId = !options.noCheckId;
    request.idText = options.idText;
    return request;
}

std::int64_t DumpSize(const CliOptions& options)
{
    // The 0 for text that cannot be parsed is a size the dump check refuses, so it never looks
    // like an accepted one.
    return ParseByteCount(options.dumpSize).value_or(0);
}
