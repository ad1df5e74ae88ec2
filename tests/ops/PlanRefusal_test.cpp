/*
 * Checks that refusals from the upgrade, SRAM, write-id and dump checks carry the right kind and
 * state facts without front-end vocabulary. The fixture fills a temporary folder with sample files
 * and deliberately unfit ones, and small helpers turn a request into its refusal. A table pairs a
 * kind with a callable that provokes it; a loop runs the rows, examines the message and collects
 * the kinds. The collected set must finally equal kEveryRefusalKind, so a new kind needs a row
 * here.
 */
#include "boot/FlashGeometry.h"
#include "ops/OperationInputs.h"
#include "ops/UpgradePlan.h"
#include "sim/SampleFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

namespace {

// Words only a front end may use: ovov's options and the dialog's controls. A refusal from the
// checks is shown by every front end, each adding its own advice.
constexpr const char* kFrontEndWords[] = {"--",      "ovov",         "check box", "uncheck", "open image",
                                          "drop it", "context menu", "execute",   "button"};

std::string Lower(std::string text)
{
    // Taking the character as unsigned char keeps bytes above 0x7F in range; std::tolower is
    // undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

struct PlanRefusalTest : testing::Test {
    PlanRefusalTest()
    {
        WriteSampleFiles(folder.Path());
        WriteBytes(Path("firmware.bin"), MakeSampleImage(5000));
        WriteBytes(Path("TX_Zarn_Can_V1020.bin"), MakeSampleImage(300'000));
        // A loader a single byte over kSramSize tests the limit itself.
        WriteBytes(Path("big.zarn"), MakeSampleLoader(kSramSize + 1));
        WriteBytes(Path("data.bin"), MakeSampleImage(5000, 7));
        WriteBytes(Path("flash.bin"), MakeSampleImage(10));
    }
    std::string Path(const std::string& name) const { return (folder.Path() / name).string(); }
    // Starts from a request with a usable image and loader, so a refusal comes from what change
    // does to it. When the check yields a plan, nothing is returned.
    std::optional<PlanRefusal> Upgrade(const std::function<void(UpgradeRequest&)>& change) const
    {
        UpgradeRequest request;
        request.image = Path(kSampleImageName);
        request.loader = Path(kSampleLoaderName);
        change(request);
        CheckedUpgrade checked = CheckUpgradeRequest(request);
        if (checked.plan)
            return std::nullopt;
        return checked.refusal;
    }
    // The returned callable keeps this and the bare pointer, so it must run while the fixture
    // lives and address must outlive it; the rows pass string literals.
    std::function<void(UpgradeRequest&)> DataAt(const char* address) const
    {
        return [this, address](UpgradeRequest& r) {
            r.dataFile = Path("data.bin");
            r.dataAddress = address;
        };
    }
    std::optional<PlanRefusal> Dump(const std::string& file, std::optional<std::int64_t> size,
                                    bool replace = false) const
    {
        // A missing size stands for typed text that is no number, so the request then carries
        // "64Q" as that text.
        return CheckDumpRequest(DumpRequest{file, size, size ? std::to_string(*size) : "64Q", replace});
    }

    TempFolder folder;
};

// Each kind of refusal, as the checks give it for a request a user could make: the text states the
// fact and leaves the advice to the front end that shows it.
TEST_F(PlanRefusalTest, EachKindStatesItsFactInNoFrontEndsWords)
{
    using K = RefusalKind;
    // Worked values: 100080 is no multiple of 256, 1FFF00 leaves 256 bytes for a data image of
    // 5000, and 300,000 code bytes reach 0x493DF, past the identity record's start at 0x40000. The
    // oversized dump sets replace, so the existing flash.bin is not what refuses it.
    const struct {
        K kind;
        std::function<std::optional<PlanRefusal>()> refusal;
    } cases[] = {
        {K::NoFile, [&] { return Upgrade([](UpgradeRequest& r) { r.image.clear(); }); }},
        {K::NoFile, [&] { return CheckSramImage(""); }},
        {K::UnusableFile, [&] { return Upgrade([&](UpgradeRequest& r) { r.image = Path("missing.bin"); }); }},
        {K::UnusableFile, [&] { return CheckSramImage(folder.Path().string()); }},
        {K::UnusableNumber, [&] { return Upgrade(DataAt("zz")); }},
        {K::EmptySerialField,
         [&] { return Upgrade([](UpgradeRequest& r) {
                   r.serial = UpgradeRequest::Serial{"", "1F0000"};
               }); }},
        {K::ImageNameUnreadable, [&] { return Upgrade([&](UpgradeRequest& r) { r.image = Path("firmware.bin"); }); }},
        {K::ImageNameUnreadable, [&] { return CheckWriteIdRequest("firmware.bin", true, "firmware.bin"); }},
        {K::IdTextTooLong, [&] { return Upgrade([](UpgradeRequest& r) { r.idText = std::string(300, 'x'); }); }},
        {K::IdTextTooLong, [&] { return CheckWriteIdRequest(kSampleImageName, true, std::string(300, 'x')); }},
        {K::LoaderTooLarge, [&] { return Upgrade([&](UpgradeRequest& r) { r.loader = Path("big.zarn"); }); }},
        {K::SramImageTooLarge, [&] { return CheckSramImage(Path(kSampleImageName)); }},
        {K::DataStartNotOnPage, [&] { return Upgrade(DataAt("100080")); }},
        {K::OutOfBounds, [&] { return Upgrade(DataAt("1FFF00")); }},
        {K::OutOfBounds,
         [&] { return Upgrade([](UpgradeRequest& r) {
                   // Four bytes from 0x1FFFE would run to 0x20001, across the 64 KiB boundary at
                   // 0x20000.
                   r.serial = UpgradeRequest::Serial{"12", "1FFFE"};
               }); }},
        {K::CodeCoversIdentityRecord,
         [&] { return Upgrade([&](UpgradeRequest& r) { r.image = Path("TX_Zarn_Can_V1020.bin"); }); }},
        {K::Overlap, [&] { return Upgrade(DataAt("10000")); }},
        {K::Overlap,
         [&] { return Upgrade([](UpgradeRequest& r) {
                   // 0x40010 lies inside the identity record, which spans 0x40000 to 0x400FF.
                   r.serial = UpgradeRequest::Serial{"12", "40010"};
               }); }},
        {K::DumpTargetIsFolder, [&] { return Dump(folder.Path().string(), 100); }},
        {K::DumpTargetExists, [&] { return Dump(Path("flash.bin"), 100); }},
        {K::DumpFolderMissing, [&] { return Dump(Path("no-folder/flash.bin"), 100); }},
        {K::DumpSizeNotANumber, [&] { return Dump(Path("new.bin"), std::nullopt); }},
        {K::DumpSizeOutOfRange, [&] { return Dump(Path("flash.bin"), kFlashSize + 1, true); }},
    };
    std::set<K> seen;
    for (const auto& c : cases) {
        const std::optional<PlanRefusal> refusal = c.refusal();
        // Stops the test on a missing refusal, since the lines below dereference it.
        ASSERT_TRUE(refusal) << static_cast<int>(c.kind);
        SCOPED_TRACE(refusal->message);
        EXPECT_EQ(refusal->kind, c.kind);
        EXPECT_FALSE(refusal->message.empty());
        // The test's own folder is named after the program; what the text adds to it counts.
        std::string text = refusal->message;
        // Each pass removes one occurrence and searches again from the start; it ends because
        // FOLDER does not contain the path.
        for (std::size_t at; (at = text.find(folder.Path().string())) != std::string::npos;)
            text.replace(at, folder.Path().string().size(), "FOLDER");
        for (const char* word : kFrontEndWords)
            EXPECT_EQ(Lower(text).find(word), std::string::npos) << "names " << word;
        seen.insert(refusal->kind);
    }
    EXPECT_EQ(seen, std::set<K>(std::begin(kEveryRefusalKind), std::end(kEveryRefusalKind)))
        << "a kind no check gives, or one left out here";
}

}  // namespace
