#include "InputCheck.h"

#include "ByteCount.h"
#include "FirmwareIdRecord.h"
#include "SramDownload.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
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
    if (!error && size > kLargestSramImage)
        return Refuse(path + ": " + std::to_string(size) + " bytes, more than the " +
                      std::to_string(kLargestSramImage) + " that SRAM takes");
    return std::nullopt;
}

Check ImageName(const CliOptions& options)
{
    const std::string name = FileNameOf(options.image);
    if (options.noCheckId || FollowsImageNamingRule(name))
        return std::nullopt;
    return Refuse(name + ": an image's name is " + std::string(kImageNamePrefix) +
                      " and its version's digits, like TX_Zarn_Can_V1010.bin; the identity check reads "
                      "the version from it (--no-check-id skips the check)",
                  Outcome::Refused);
}

// What the flash commands take as hexadecimal: an optional 0x, then 1 to 8 digits.
Check Hexadecimal(const std::string& option, const std::string& value)
{
    std::string_view digits = value;
    if (digits.starts_with("0x") || digits.starts_with("0X"))
        digits.remove_prefix(2);
    const bool hex = !digits.empty() && digits.size() <= 8 &&
                     std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (hex)
        return std::nullopt;
    return Refuse(option + " " + value + ": not a hexadecimal number of at most 8 digits");
}

Check Upgrade(const CliOptions& options)
{
    if (!options.noCode) {
        if (Check image = ReadableFile(options.image, ""))
            return image;
    }
    // The identity record is rewritten with the image's name even when no code image is written.
    if (Check name = ImageName(options))
        return name;
    if (options.dataFile) {
        if (Check data = ReadableFile(*options.dataFile, "the data image"))
            return data;
    }
    // Needed unless the flash loader already runs, which only the transmitter can tell.
    if (Check loader = ReadableFile(options.loader, "the flash loader"))
        return loader;
    if (options.dataAddress) {
        if (Check address = Hexadecimal("--data-address", *options.dataAddress))
            return address;
    }
    if (options.serial) {
        if (Check serial = Hexadecimal("--serial", *options.serial))
            return serial;
        if (Check offset = Hexadecimal("--serial-offset", options.serialOffset))
            return offset;
    }
    return std::nullopt;
}

Check Dump(const CliOptions& options)
{
    namespace fs = std::filesystem;
    const fs::path file(options.dumpFile);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(file, error);
    if (fs::is_directory(status))
        return Refuse(options.dumpFile + ": " + ErrorText(EISDIR));
    if (fs::exists(status) && !options.force)
        return Refuse(options.dumpFile + " exists; --force replaces it", Outcome::Refused);
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (!fs::is_directory(folder, error))
        return Refuse(options.dumpFile + ": the folder " + folder.string() + " does not exist");
    const std::optional<std::int64_t> size = ParseByteCount(options.dumpSize);
    if (!size)
        return Refuse("--size " + options.dumpSize +
                      ": not a number of bytes (decimal, or 0x and hexadecimal digits; K for KiB, M for MiB)");
    if (*size <= 0 || *size > std::numeric_limits<std::int32_t>::max())
        return Refuse("--size " + options.dumpSize + ": from 1 byte to " +
                      std::to_string(std::numeric_limits<std::int32_t>::max()) + " bytes");
    return std::nullopt;
}

}  // namespace

std::optional<InputRefusal> CheckInputs(const CliOptions& options)
{
    if (options.command == "upgrade")
        return Upgrade(options);
    if (options.command == "sram")
        return SramImage(options.image);
    if (options.command == "dump")
        return Dump(options);
    if (options.command == "write-id")
        return ImageName(options);
    return std::nullopt;
}

std::int64_t DumpSize(const CliOptions& options)
{
    return ParseByteCount(options.dumpSize).value_or(0);
}
