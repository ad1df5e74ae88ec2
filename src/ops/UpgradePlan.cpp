/*
 * Turns an upgrade request into a plan whose files, numbers and flash ranges have been checked, or
 * into the first refusal met. CheckUpgradeRequest hands the request to a short-lived RequestCheck,
 * which fills its plan as the checks pass. An empty Check means go on; a filled one goes straight
 * back to Run, which then returns the refusal without a plan. The flash ranges come last because
 * they are built from the lengths, start address and offset that earlier checks stored.
 */
#include "ops/UpgradePlan.h"

#include "ops/EndingText.h"
#include "ops/FirmwareIdRecord.h"
#include "ops/ParseHex.h"
#include "ops/RawFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>

namespace {

constexpr const char* kCheckFile = "Please Check your file!";
constexpr const char* kEmptyField = "[Offset] or [Number] field value is empty!!";
constexpr const char* kPageAlignment = "Start Address must be PAGE alignment (256 bytes)";
constexpr std::uint32_t kPageSize = 256;

using Check = std::optional<PlanRefusal>;

std::string FileNameOf(const std::string& path)
{
    // Only the last path component stays: images/TX_Zarn_Can_V1010.bin gives
    // TX_Zarn_Can_V1010.bin, the form the naming rule is applied to.
    return std::filesystem::path(path).filename().string();
}

// A file the upgrade reads: it opens, it is a regular file (a folder or a pipe has no length to
// check) and it is not empty. Refusals name the file and, where it helps, its role.
Check MeasureFile(const std::string& path, const std::string& role, UpgradePlan::Image& image)
{
    if (path.empty())
        return PlanRefusal{RefusalKind::NoFile, kCheckFile};
    const std::string name = role.empty() ? path : path + " (" + role + ")";
    RawFile file;
    if (const int error = file.OpenForReading(path))
        return PlanRefusal{
            RefusalKind::UnusableFile,
            name + ": " + (error == EINVAL ? std::string("not a regular file") : StatusLine(OpenErrorText(error)))};
    const std::int64_t length = file.Length();
    // A negative length is refused along with zero, so a length measured here is at least 1 once
    // it reaches the plan.
    if (length <= 0)
        return PlanRefusal{RefusalKind::UnusableFile, name + ": the file is empty"};
    image = UpgradePlan::Image{path, FileNameOf(path), length};
    return std::nullopt;
}

Check HexField(const std::string& what, const std::string& text, std::uint32_t& value)
{
    const std::optional<std::uint32_t> parsed = ParseHex(text);
    if (!parsed)
        return PlanRefusal{RefusalKind::UnusableNumber,
                           what + " \"" + text + "\": not a hexadecimal number of 1 to 8 digits (0x may come first)"};
    value = *parsed;
    return std::nullopt;
}

// Good for one Run: the plan is moved out at the end, and the request is held by reference, so it
// must outlive the object.
class RequestCheck {
public:
    explicit RequestCheck(const UpgradeRequest& request) : m_request(request) {}

    CheckedUpgrade Run()
    {
        if (Check refusal = CheckAll())
            return CheckedUpgrade{std::nullopt, std::move(*refusal)};
        return CheckedUpgrade{std::move(m_plan), {}};
    }

private:
    Check CheckAll()
    {
        m_plan.programCode = m_request.programCode;
        m_plan.checkId = m_request.checkId;
        m_plan.loader = m_request.loader.value_or("");
        // Sets the name with length 0 first, because the name check and the default identity text
        // need it even when the code is not programmed and the file is never measured.
        m_plan.image = {m_request.image, FileNameOf(m_request.image), 0};
        if (m_request.image.empty())
            return PlanRefusal{RefusalKind::NoFile, kCheckFile};
        if (m_request.programCode)
            if (Check refusal = MeasureFile(m_request.image, "", m_plan.image))
                return refusal;
        // The identity record is rewritten with the image's name even when no code is programmed.
        if (Check refusal = ImageNameRefusal(m_plan.image.name, m_request.checkId))
            return refusal;
        // A given but empty text is kept, since value_or falls back to the file name only when no
        // text was given at all.
        m_plan.idText = m_request.idText.value_or(m_plan.image.name);
        if (std::string refusal = IdTextRefusal(m_plan.idText); !refusal.empty())
            return PlanRefusal{RefusalKind::IdTextTooLong, std::move(refusal)};
        if (m_request.dataFile) {
            m_plan.data =
                UpgradePlan::Data{};  // not emplace(): clang 14 takes the nested type for not default-constructible
            if (Check refusal = MeasureFile(*m_request.dataFile, "the data image", m_plan.data->image))
                return refusal;
        }
        // Needed unless the flash loader already runs, which only the transmitter can tell.
        if (m_request.loader) {
            if (Check refusal = MeasureFile(*m_request.loader, "the flash loader", m_loader))
                return refusal;
            // It runs from SRAM: a larger file would be streamed past its end and started anyway.
            if (m_loader.length > static_cast<std::int64_t>(kSramSize))
                return PlanRefusal{RefusalKind::LoaderTooLarge,
                                   *m_request.loader + " (the flash loader): " + std::to_string(m_loader.length) +
                                       " bytes, more than the " + std::to_string(kSramSize) +
                                       " bytes of SRAM it runs from"};
            // Copied only after the size check, so the plan never holds a loader length above
            // kSramSize; without a loader it stays 0.
            m_plan.loaderLength = m_loader.length;
        }
        if (Check refusal = DataAddress())
            return refusal;
        if (Check refusal = SerialFields())
            return refusal;
        return FlashRanges();
    }

    Check DataAddress()
    {
        if (!m_plan.data)
            return std::nullopt;
        if (Check refusal = HexField("Data start address", m_request.dataAddress, m_plan.data->start))
            return refusal;
        // 0x1100 is 17 pages of 256 bytes and passes; 0x1080 leaves 128 over and is refused,
        // ending as Refused instead of the default BadInput.
        if (m_plan.data->start % kPageSize != 0)
            return PlanRefusal{RefusalKind::DataStartNotOnPage, kPageAlignment, Outcome::Refused};
        return std::nullopt;
    }

    Check SerialFields()
    {
        if (!m_request.serial)
            return std::nullopt;
        const UpgradeRequest::Serial& serial = *m_request.serial;
        // Tested before parsing, so that a blank field gets its own message and kind instead of
        // the one for a bad number.
        if (serial.number.empty() || serial.offset.empty())
            return PlanRefusal{RefusalKind::EmptySerialField, kEmptyField};
        // The optional must hold a Serial before HexField can write through it.
        m_plan.serial = UpgradePlan::Serial{};
        if (Check refusal = HexField("Serial number", serial.number, m_plan.serial->number))
            return refusal;
        return HexField("Serial-number offset", serial.offset, m_plan.serial->offset);
    }

    Check FlashRanges()
    {
        // Parts the plan lacks stay unset here, so MakeFlashPlan is told only of the images and
        // serial number in use.
        UpgradeInputs inputs;
        inputs.checkId = m_plan.checkId;
        if (m_plan.programCode)
            inputs.code = UpgradeInputs::Image{0, m_plan.image.length};
        if (m_plan.data) {
            inputs.data = UpgradeInputs::Image{0, m_plan.data->image.length};
            inputs.dataStart = m_plan.data->start;
        }
        if (m_plan.serial)
            inputs.serial = UpgradeInputs::Serial{m_plan.serial->offset};
        m_plan.flash = MakeFlashPlan(inputs);
        // The refusal keeps the kind, text and outcome MakeFlashPlan chose. The refused flash plan
        // stays in m_plan but goes no further, since Run then returns no plan.
        if (m_plan.flash.Refused())
            return PlanRefusal{m_plan.flash.refusalKind, m_plan.flash.refusal, m_plan.flash.refusalOutcome};
        return std::nullopt;
    }

    const UpgradeRequest& m_request;
    UpgradePlan m_plan;
    UpgradePlan::Image m_loader;
};

}  // namespace

CheckedUpgrade CheckUpgradeRequest(const UpgradeRequest& request)
{
    return RequestCheck(request).Run();
}

std::optional<PlanRefusal> ImageNameRefusal(const std::string& fileName, bool checkId)
{
    // With the identity check off no version is needed from the name, so any name passes.
    if (!checkId || FollowsImageNamingRule(fileName))
        return std::nullopt;
    return PlanRefusal{RefusalKind::ImageNameUnreadable,
                       fileName + ": an image's name is " + std::string(kImageNamePrefix) +
                           " and its version's digits, like TX_Zarn_Can_V1010.bin; the identity check reads the "
                           "version from it",
                       Outcome::Refused};
}
