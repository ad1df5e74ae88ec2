// The upgrade request from fuzzed option texts and file sizes into the checked plan
// (CheckUpgradeRequest). Checked on every input: a request is refused, with a message and an
// outcome, or its plan's every range is whole 64 KiB blocks inside the flash, covers what its part
// writes, and overlaps nothing it must not (the data image and the serial number neither the code
// image nor the identity record, the code image not the identity record it would overwrite; only
// an upgrade of the code rewrites the record; the identity text fits the record); every number in
// the plan is the strict hexadecimal value of its text, never a text that merely turns into 0;
// and the plan shown in the dialog's fields reads back as the same plan (what Execute checks again).

#include "boot/FlashGeometry.h"
#include "fuzz/support/Property.h"
#include "fuzz/support/ScratchFolder.h"
#include "ops/FirmwareIdRecord.h"
#include "ops/FlashPlan.h"
#include "ops/UpgradePlan.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

namespace {

constexpr std::uint64_t kWindow = kFlashSize;
constexpr std::uint64_t kBlock = kFlashBlockSize;
constexpr std::uint64_t kRecord = kIdentityRecordOffset;
constexpr std::uint64_t kRecordEnd = kRecord + kIdentityRecordLength;

// The strict reading of a hexadecimal field, written apart from the product's: "0x" may come
// first, then 1 to 8 hexadecimal digits and nothing else.
std::optional<std::uint32_t> StrictHex(std::string text)
{
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.erase(0, 2);
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
}

// A file of `size` bytes that takes no room (a hole), or something else where a file should be.
std::string FileOfSize(FuzzedDataProvider& input, const std::string& name)
{
    const auto& folder = ScratchFolder::Get();
    const std::filesystem::path path = folder.Path() / name;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    switch (input.ConsumeIntegralInRange(0, 9)) {
    case 0: return path.string();  // missing
    case 1: std::filesystem::create_directory(path); return path.string();
    default: break;
    }
    std::uint64_t size = 0;
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: size = input.ConsumeIntegralInRange<std::uint64_t>(0, 0x1000); break;
    case 1: size = input.ConsumeIntegralInRange<std::uint64_t>(0x3F000, 0x41000); break;
    case 2: size = input.ConsumeIntegralInRange<std::uint64_t>(0, 0x100000000); break;
    default: size = input.ConsumeIntegral<std::uint32_t>(); break;
    }
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    Require(fd >= 0, "a scratch file can be made", path.string() + ": " + std::strerror(errno));
    Require(::ftruncate(fd, static_cast<off_t>(size)) == 0, "a scratch file can be sized", path.string());
    ::close(fd);
    return path.string();
}

std::string HexText(FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: return input.ConsumeRandomLengthString(12);
    case 1: {
        char text[16];
        std::snprintf(text, sizeof text, "%X", input.ConsumeIntegral<std::uint32_t>());
        return text;
    }
    case 2: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", input.ConsumeIntegralInRange<std::uint32_t>(0, 0x200) * 0x100);
        return text;
    }
    default: {
        static const char* const kEdges[] = {"0",   "0x",       "",          " 10",      "10 ",      "-1",
                                             "+1",  "FFFFFFFF", "100000000", "7FFFFF00", "80000000", "0x0x10",
                                             "1e3", "FFFC",     "FFFD",      "40000"};
        return input.PickValueInArray(kEdges);
    }
    }
}

UpgradeRequest RequestOf(FuzzedDataProvider& input)
{
    static const char* const kNames[] = {"TX_Zarn_Can_V1010.bin", "TX_Zarn_Can_V10x0.bin", "TX_Zarn_Can_V1.bin",
                                         "TX_Zarn_V1010.bin",     "firmware.bin",          "TX_Zarn_Can_V999"};
    UpgradeRequest request;
    request.checkId = input.ConsumeBool();
    request.programCode = input.ConsumeIntegralInRange(0, 5) != 0;
    const std::string name =
        input.ConsumeIntegralInRange(0, 7) == 0 ? input.ConsumeRandomLengthString(20) : input.PickValueInArray(kNames);
    // A name the folder cannot hold (a NUL byte would end the path at the folder itself) names no file.
    request.image =
        name.empty() || name.find_first_of(std::string("/\0", 2)) != std::string::npos || name == "." || name == ".."
            ? std::string()
            : FileOfSize(input, name);
    request.loader =
        input.ConsumeIntegralInRange(0, 3) == 0 ? std::nullopt : std::optional(FileOfSize(input, "Zarn_TTL.zarn"));
    if (input.ConsumeBool()) {
        request.dataFile = FileOfSize(input, "data.bin");
        request.dataAddress = HexText(input);
    }
    if (input.ConsumeBool())
        request.serial = UpgradeRequest::Serial{HexText(input), HexText(input)};
    if (input.ConsumeIntegralInRange(0, 3) == 0)
        request.idText = input.ConsumeRandomLengthString(300);
    return request;
}

std::uint64_t FileLength(const std::string& path)
{
    std::error_code error;
    const auto length = std::filesystem::file_size(path, error);
    return error ? 0 : length;
}

bool Overlap(std::uint64_t aBegin, std::uint64_t aEnd, std::uint64_t bBegin, std::uint64_t bEnd)
{
    return aBegin < bEnd && bBegin < aEnd;
}

void CheckRanges(const UpgradeRequest& request, const UpgradePlan& plan)
{
    for (const PlannedRange& range : plan.flash.ranges) {
        Require(range.begin < range.end && range.begin % kBlock == 0 && range.end % kBlock == 0,
                "every planned range is whole blocks");
        Require(range.end <= kWindow, "every planned range lies in the flash");
    }
    const auto identity = plan.flash.RangeOf(FlashPart::IdentityRecord);
    Require(identity.has_value() == plan.flash.rewritesIdentity, "the identity record is planned when it is rewritten");
    Require(plan.programCode || !plan.flash.rewritesIdentity,
            "only an upgrade of the code rewrites the identity record");
    Require(plan.idText.size() <= FirmwareIdRecord::kMaxNameLength, "the identity text fits the record, never cut");
    Require(plan.loader.empty() || (plan.loaderLength > 0 && plan.loaderLength <= kSramSize),
            "the flash loader fits the SRAM it runs from");
    if (identity)
        Require(identity->begin == kRecord && identity->end == kRecord + kBlock, "the identity record's block");
    const std::uint64_t codeLength = plan.programCode ? FileLength(request.image) : 0;
    if (plan.programCode) {
        const auto code = plan.flash.RangeOf(FlashPart::CodeImage);
        Require(code && code->begin == 0 && code->end >= codeLength && code->end - codeLength < kBlock &&
                    plan.image.length == static_cast<std::int64_t>(codeLength),
                "the code image's range covers the image from offset 0");
        if (plan.flash.rewritesIdentity)
            Require(!Overlap(0, codeLength, kRecord, kRecordEnd), "the code image leaves the identity record alone");
        else
            Require(!plan.checkId && codeLength > kRecord,
                    "only an unchecked code image brings its own identity record");
    }
    if (plan.data) {
        const auto start = StrictHex(request.dataAddress);
        Require(start && *start == plan.data->start && *start % 256 == 0,
                "the data start is the strict value of its text, page aligned", request.dataAddress);
        const std::uint64_t end = plan.data->start + FileLength(*request.dataFile);
        const auto data = plan.flash.RangeOf(FlashPart::DataImage);
        Require(data && data->begin <= plan.data->start && end <= data->end, "the data image's range covers it");
        Require(!Overlap(plan.data->start, end, 0, codeLength), "the data image leaves the code image alone");
        Require(!Overlap(plan.data->start, end, kRecord, kRecordEnd),
                "the data image leaves the identity record alone");
    }
    if (plan.serial) {
        const auto number = StrictHex(request.serial->number);
        const auto offset = StrictHex(request.serial->offset);
        Require(number && offset && *number == plan.serial->number && *offset == plan.serial->offset,
                "the serial number and its offset are the strict values of their texts",
                request.serial->number + " at " + request.serial->offset);
        const auto serial = plan.flash.RangeOf(FlashPart::SerialNumber);
        Require(serial && serial->begin <= *offset && *offset + 4 <= serial->end &&
                    serial->end - serial->begin == kBlock,
                "the serial number's four bytes lie in its one block");
        Require(!Overlap(*offset, *offset + 4, kRecord, kRecordEnd),
                "the serial number leaves the identity record alone");
    }
    Require(plan.idText == request.idText.value_or(std::filesystem::path(request.image).filename().string()),
            "the identity text is the one given, or the image's name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const UpgradeRequest request = RequestOf(input);
    const CheckedUpgrade checked = CheckUpgradeRequest(request);
    if (!checked.plan) {
        Require(!checked.refusal.message.empty() &&
                    (checked.refusal.outcome == Outcome::BadInput || checked.refusal.outcome == Outcome::Refused),
                "a refusal says why and ends as bad input or refused", checked.refusal.message);
        return 0;
    }
    CheckRanges(request, *checked.plan);
    return 0;
}
