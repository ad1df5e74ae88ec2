/*
 * Tests how typed text and file names become a checked plan, or a refusal with a sentence and an
 * outcome. ParseHex is tested first, since addresses and serial numbers arrive as hexadecimal
 * text. The fixture offers a good request, and the tests alter it to see it refused, accepted, or
 * translated into the values of the plan. Which overlaps are refused depends on the parts a
 * request programs, as the later tests show.
 */
#include "ops/ParseHex.h"
#include "ops/UpgradePlan.h"
#include "sim/SampleFiles.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(ParseHex, OneToEightDigitsAfterAnOptional0xAndNothingElse)
{
    // The digit count leaves out the prefix: 00000100 has eight digits and passes, 123456789 has
    // nine and does not. Leading blanks and signs, which strtoul would accept, must be refused
    // too.
    struct Case {
        const char* text;
        std::optional<std::uint32_t> value;
    };
    for (const Case& c :
         {Case{"0", 0u}, Case{"1f0000", 0x1F0000u}, Case{"0x1A", 0x1Au}, Case{"0XFFFFFFFF", 0xFFFFFFFFu},
          Case{"00000100", 0x100u},
          // Each of these once turned into flash offset 0, or wrapped.
          Case{"", std::nullopt}, Case{"zz", std::nullopt}, Case{"0x", std::nullopt}, Case{" 100000", std::nullopt},
          Case{"100000 ", std::nullopt}, Case{"123456789", std::nullopt}, Case{"12G4", std::nullopt},
          Case{"-1", std::nullopt}, Case{"+1", std::nullopt}, Case{"0x0x1", std::nullopt}}) {
        EXPECT_EQ(ParseHex(c.text), c.value) << '"' << c.text << '"';
    }
}

// Files a request can name, made once per test.
struct PlanTest : testing::Test {
    PlanTest()
    {
        WriteSampleFiles(folder.Path());
        WriteBytes(Path("data.bin"), MakeSampleImage(5000, 7));
        WriteBytes(Path("empty.bin"), std::vector<std::uint8_t>{});
        WriteBytes(Path("firmware.bin"), MakeSampleImage(5000));
        // A folder with an image-like suffix: the path exists, so the check must tell it from a
        // file.
        std::filesystem::create_directories(Path("folder.bin"));
    }
    std::string Path(const std::string& name) const { return (folder.Path() / name).string(); }
    // Passes as it stands, with neither data image nor serial number, so a later refusal is due to
    // the caller's change.
    UpgradeRequest Good() const
    {
        UpgradeRequest request;
        request.image = Path(kSampleImageName);
        request.loader = Path(kSampleLoaderName);
        return request;
    }

    TempFolder folder;
};

TEST_F(PlanTest, EveryBadInputIsRefusedWithASentenceThatNamesIt)
{
    struct Case {
        const char* what;
        std::function<void(UpgradeRequest&)> change;
        // Looked for anywhere in the message, so a row pins the telling part and not the whole
        // text.
        std::string mention;
        Outcome outcome;
    };
    // Pairs the address with a data image that is itself usable, so the address is what gets
    // refused.
    const auto data = [this](const char* address) {
        return [this, address](UpgradeRequest& r) {
            r.dataFile = Path("data.bin");
            r.dataAddress = address;
        };
    };
    const auto serial = [](const char* number, const char* offset) {
        return [number, offset](UpgradeRequest& r) { r.serial = UpgradeRequest::Serial{number, offset}; };
    };
    // The data image of 5000 (0x1388) bytes gives the ranges: from 0x10000 it ends at 0x11387,
    // inside the code; from 0x3FF00 it ends at 0x41287, over the identity record. A serial number
    // at 0x1FFFE would end at 0x20001, in the next 64 KiB block.
    const std::vector<Case> cases{
        {"no image", [](UpgradeRequest& r) { r.image.clear(); }, "Please Check your file!", Outcome::BadInput},
        {"missing image", [this](UpgradeRequest& r) { r.image = Path("missing.bin"); },
         "missing.bin: No such file or directory", Outcome::BadInput},
        {"empty image", [this](UpgradeRequest& r) { r.image = Path("empty.bin"); }, "empty.bin: the file is empty",
         Outcome::BadInput},
        {"a folder as image", [this](UpgradeRequest& r) { r.image = Path("folder.bin"); }, "folder.bin: Is a directory",
         Outcome::BadInput},
        {"an image named otherwise", [this](UpgradeRequest& r) { r.image = Path("firmware.bin"); },
         "firmware.bin: an image's name is TX_Zarn_Can_V and its version's digits", Outcome::Refused},
        {"missing loader", [this](UpgradeRequest& r) { r.loader = Path("missing.zarn"); },
         "missing.zarn (the flash loader): No such file or directory", Outcome::BadInput},
        {"missing data image",
         [this](UpgradeRequest& r) {
             // The address set with it is valid, so the missing file is the only fault.
             r.dataFile = Path("missing.bin");
             r.dataAddress = "100000";
         },
         "missing.bin (the data image): No such file or directory", Outcome::BadInput},
        {"empty data address", data(""), "Data start address \"\": not a hexadecimal number", Outcome::BadInput},
        {"letters", data("zz"), "Data start address \"zz\": not a hexadecimal number", Outcome::BadInput},
        {"0x alone", data("0x"), "Data start address \"0x\": not a hexadecimal number", Outcome::BadInput},
        {"a blank first", data(" 100000"), "Data start address \" 100000\": not a hexadecimal", Outcome::BadInput},
        {"nine digits", data("100000000"), "Data start address \"100000000\": not a hexadecimal", Outcome::BadInput},
        {"off the page", data("100080"), "Start Address must be PAGE alignment (256 bytes)", Outcome::Refused},
        {"past the flash's end", data("1FFF00"), "the flash ends at offset 0x200000 (2 MiB)", Outcome::Refused},
        {"starting past the flash's end", data("200000"), "Start Address must be below 0x200000", Outcome::Refused},
        {"over the code image", data("10000"),
         "The data image (flash offsets 0x10000 to 0x11387) overlaps the code image (flash offsets 0x0 to 0x2C307)",
         Outcome::Refused},
        {"over the identity record", data("3FF00"), "overlaps the identity record (flash offsets 0x40000 to 0x400FF)",
         Outcome::Refused},
        {"empty serial number", serial("", "1F0000"), "[Offset] or [Number] field value is empty!!", Outcome::BadInput},
        {"empty serial offset", serial("12", ""), "[Offset] or [Number] field value is empty!!", Outcome::BadInput},
        {"serial number in letters", serial("xyz", "1F0000"), "Serial number \"xyz\": not a hexadecimal",
         Outcome::BadInput},
        {"serial offset with a blank", serial("12", "1F 0000"), "Serial-number offset \"1F 0000\": not a hexadecimal",
         Outcome::BadInput},
        {"serial offset past the window", serial("12", "C0000010"), "0xC0000010 is outside the flash",
         Outcome::Refused},
        {"serial across its block's end", serial("12", "1FFFE"), "it would cross the end of its 64 KiB flash block",
         Outcome::Refused},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so changes do not pile up.
        UpgradeRequest request = Good();
        c.change(request);
        const CheckedUpgrade checked = CheckUpgradeRequest(request);
        EXPECT_FALSE(checked.plan) << c.what;
        EXPECT_NE(checked.refusal.message.find(c.mention), std::string::npos)
            << c.what << "\n"
            << checked.refusal.message << "\nlacks: " << c.mention;
        // In these rows missing or unusable files, empty fields and malformed numbers are
        // BadInput; readable values that break a rule of name, alignment, bounds or overlap are
        // Refused.
        EXPECT_EQ(checked.refusal.outcome, c.outcome) << c.what;
    }
}

TEST_F(PlanTest, AGoodRequestBecomesTheValuesTheStepsUse)
{
    UpgradeRequest request = Good();
    request.dataFile = Path("data.bin");
    // The prefix, like the lower-case digits and leading zeros of 00ff below, is gone in the plan,
    // which holds plain numbers.
    request.dataAddress = "0x100000";
    request.serial = UpgradeRequest::Serial{"00ff", "1F0000"};
    const CheckedUpgrade checked = CheckUpgradeRequest(request);
    // Stops the test without a plan, since the next line dereferences it.
    ASSERT_TRUE(checked.plan) << checked.refusal.message;
    const UpgradePlan& plan = *checked.plan;
    EXPECT_EQ(plan.image.name, kSampleImageName);
    EXPECT_EQ(plan.image.length, static_cast<std::int64_t>(kSampleImageSize));
    EXPECT_EQ(plan.idText, kSampleImageName) << "the image's name unless a text is given";
    ASSERT_TRUE(plan.data);
    EXPECT_EQ(plan.data->start, 0x100000u);
    ASSERT_TRUE(plan.serial);
    EXPECT_EQ(plan.serial->number, 0xFFu);
    EXPECT_EQ(plan.serial->offset, 0x1F0000u);
    ASSERT_TRUE(plan.flash.RangeOf(FlashPart::DataImage));
    EXPECT_EQ(plan.flash.RangeOf(FlashPart::DataImage)->begin, 0x100000u);
}

TEST_F(PlanTest, WhatMayOverlapOnPurpose)
{
    // The serial number inside the code image: its block is read, changed and written back.
    UpgradeRequest serialInCode = Good();
    // Offset 0x100 is inside the code range 0x0 to 0x2C307, where a data image would be refused as
    // an overlap.
    serialInCode.serial = UpgradeRequest::Serial{"1", "100"};
    EXPECT_TRUE(CheckUpgradeRequest(serialInCode).plan);
    // Right after the code image's last byte, in the block it ends in: the data phase keeps the rest.
    UpgradeRequest dataAfterCode = Good();
    dataAfterCode.dataFile = Path("data.bin");
    // The code ends at 0x2C307, within the page 0x2C300 to 0x2C3FF, so 0x2C400 is the first page
    // start after it. Both lie in the 64 KiB block at 0x20000.
    dataAfterCode.dataAddress = "2C400";
    EXPECT_TRUE(CheckUpgradeRequest(dataAfterCode).plan) << CheckUpgradeRequest(dataAfterCode).refusal.message;
    // Without the code image nothing of it is protected; without the identity step, not the record.
    UpgradeRequest noCode = Good();
    noCode.programCode = false;
    noCode.dataFile = Path("data.bin");
    // The same address is refused as an overlap while the code image is programmed.
    noCode.dataAddress = "10000";
    EXPECT_TRUE(CheckUpgradeRequest(noCode).plan);
    // 5000 bytes from 0x3FF00 reach into the record at 0x40000, with or without the code image.
    noCode.dataAddress = "3FF00";
    EXPECT_FALSE(CheckUpgradeRequest(noCode).plan) << "the identity step still rewrites the record";
}

TEST_F(PlanTest, TheLoaderIsNotAskedForOnceItRuns)
{
    UpgradeRequest request = Good();
    // An unset loader passes, while a named one that cannot be found is refused, so a caller that
    // knows the loader runs leaves the field unset.
    request.loader.reset();
    EXPECT_TRUE(CheckUpgradeRequest(request).plan);
}

}  // namespace
