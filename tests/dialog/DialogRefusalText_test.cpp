#include "dialog/DialogRefusalText.h"

#include <gtest/gtest.h>

namespace {

// The dialog shows a refusal with what the dialog can do, or in the text it always showed for
// the kind, and never names ovov or its options.
TEST(DialogRefusalText, NamesOnlyWhatTheDialogOffers)
{
    for (const RefusalKind kind : kEveryRefusalKind) {
        const PlanRefusal refusal{kind, "the fact", Outcome::Refused};
        for (const std::string& shown : {DialogRefusalText(refusal), SramRefusalText(refusal)}) {
            SCOPED_TRACE(shown);
            EXPECT_EQ(shown.find("--"), std::string::npos);
            EXPECT_EQ(shown.find("ovov"), std::string::npos);
            // The dialog never draws its ID check box, so it cannot offer to clear it.
            EXPECT_EQ(shown.find("check box"), std::string::npos);
            EXPECT_EQ(shown.find("ncheck"), std::string::npos);
        }
    }
    const struct {
        RefusalKind kind;
        std::string dialog;
        std::string sram;
    } cases[] = {
        {RefusalKind::ImageNameUnreadable,
         "the fact. Choose an image named so: drop it on the window, or use Open image",
         "the fact. Choose an image named so"},
        {RefusalKind::CodeCoversIdentityRecord, "the fact Choose an image of at most 0x40000 bytes: drop it",
         "the fact Choose"},
        {RefusalKind::NoFile, "the fact", "Please Check your file!!"},
        {RefusalKind::UnusableFile, "the fact", "Please Check your file!!"},
        {RefusalKind::SramImageTooLarge, "File Size is larger than 32K!!!", "File Size is larger than 32K!!!"},
        {RefusalKind::DumpSizeNotANumber, "Please Check Read Data Size Value", ""},
        {RefusalKind::DumpSizeOutOfRange, "Please Check Read Data Size Value", ""},
        {RefusalKind::DumpFolderMissing, "Please check selected path is exist!!!", ""},
        {RefusalKind::Overlap, "the fact", "the fact"},
    };
    for (const auto& c : cases) {
        const PlanRefusal refusal{c.kind, "the fact", Outcome::Refused};
        EXPECT_EQ(DialogRefusalText(refusal).rfind(c.dialog, 0), 0U) << DialogRefusalText(refusal);
        EXPECT_EQ(SramRefusalText(refusal).rfind(c.sram, 0), 0U) << SramRefusalText(refusal);
    }
}

}  // namespace
