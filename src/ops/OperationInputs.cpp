/*
 * Checks what the front end gave for an SRAM download, a dump or an identity rewrite, using only
 * the request and the file system. The checks run in a fixed order and the first that fails
 * decides the refusal, so a caller gets one fact at a time. An empty optional means that nothing
 * was found against the input. Files can change after these checks, so the download measures its
 * image again once it is open.
 */
#include "ops/OperationInputs.h"

#include "boot/FlashGeometry.h"
#include "ops/FirmwareIdRecord.h"
#include "ops/SramDownload.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

using Check = std::optional<PlanRefusal>;

Check Refuse(RefusalKind kind, std::string message, Outcome outcome = Outcome::BadInput)
{
    return PlanRefusal{kind, std::move(message), outcome};
}

std::string ErrorText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// A file the operation reads: there, a regular file (a folder or a pipe has no length to check),
// and not empty.
Check ReadableFile(const std::string& path)
{
    if (path.empty())
        return Refuse(RefusalKind::NoFile, "No file was given");
    struct stat status {};
    // stat follows symbolic links, so a link to a regular image passes. errno is read at once,
    // before another call can change it.
    if (::stat(path.c_str(), &status) != 0)
        return Refuse(RefusalKind::UnusableFile, path + ": " + ErrorText(errno));
    if (S_ISDIR(status.st_mode))
        return Refuse(RefusalKind::UnusableFile, path + ": " + ErrorText(EISDIR));
    if (!S_ISREG(status.st_mode))
        return Refuse(RefusalKind::UnusableFile, path + ": not a regular file");
    if (status.st_size == 0)
        return Refuse(RefusalKind::UnusableFile, path + ": the file is empty");
    return std::nullopt;
}

}  // namespace

std::optional<PlanRefusal> CheckSramImage(const std::string& path)
{
    if (Check file = ReadableFile(path))
        return file;
    std::error_code error;
    // When the length cannot be told here, the image passes this check; WriteImage in
    // SramDownload.cpp measures the opened file and applies the same limit.
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path, error));
    if (!error && size > kLargestSramImage)
        return Refuse(RefusalKind::SramImageTooLarge, path + ": " + std::to_string(size) + " bytes, more than the " +
                                                          std::to_string(kLargestSramImage) + " that SRAM takes");
    return std::nullopt;
}

std::optional<PlanRefusal> CheckDumpRequest(const DumpRequest& request)
{
    namespace fs = std::filesystem;
    const fs::path file(request.file);
    std::error_code error;
    // symlink_status looks at the link itself, so even a link that points nowhere counts as an
    // existing file and needs request.replace.
    const fs::file_status status = fs::symlink_status(file, error);
    if (fs::is_directory(status))
        return Refuse(RefusalKind::DumpTargetIsFolder, request.file + ": " + ErrorText(EISDIR));
    // Refused instead of the default BadInput: the same name passes this check once replace is
    // set.
    if (fs::exists(status) && !request.replace)
        return Refuse(RefusalKind::DumpTargetExists, request.file + " exists", Outcome::Refused);
    // A bare name such as "dump.bin" has an empty parent path, which is_directory would not
    // accept, so the current folder stands in for it.
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    if (!fs::is_directory(folder, error))
        return Refuse(RefusalKind::DumpFolderMissing,
                      request.file + ": the folder " + folder.string() + " does not exist");
    // The size's texts start with the size as given: a front end puts the name of its field or
    // option before it.
    if (!request.size)
        return Refuse(RefusalKind::DumpSizeNotANumber, request.sizeText + ": not a number of bytes");
    // Past the flash's end there is nothing to save.
    if (*request.size <= 0 || *request.size > static_cast<std::int64_t>(kFlashSize))
        return Refuse(RefusalKind::DumpSizeOutOfRange, request.sizeText + ": from 1 byte to " +
                                                           std::to_string(kFlashSize) + " bytes (the flash's size)");
    return std::nullopt;
}

std::optional<PlanRefusal> CheckWriteIdRequest(const std::string& imageName, bool checkId, const std::string& idText)
{
    if (std::optional<PlanRefusal> refusal = ImageNameRefusal(imageName, checkId))
        return refusal;
    // IdTextRefusal answers with a text, and an empty one means that the identity text fits.
    if (std::string refusal = IdTextRefusal(idText); !refusal.empty())
        return Refuse(RefusalKind::IdTextTooLong, std::move(refusal));
    return std::nullopt;
}
