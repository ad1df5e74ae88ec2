/*
 * Checks how a refused plan is worded for command line users: the fact has to survive in the text,
 * words that belong to the dialog must not appear, and some kinds must name the option that helps.
 */
#include "cli/CliRefusalText.h"

#include <gtest/gtest.h>

namespace {

// ovov adds its own options to a refusal, and names none of the dialog's controls.
TEST(CliRefusalText, AddsOvovsOptionsOnlyAndKeepsTheFact)
{
    constexpr const char* kDialogWords[] = {"check box", "uncheck",      "Uncheck", "Open image",
                                            "drop it",   "context menu", "window",  "Execute"};
    // Going through kEveryRefusalKind brings a newly listed kind under this check without a change
    // here; SCOPED_TRACE prints the offending text on failure.
    for (const RefusalKind kind : kEveryRefusalKind) {
        const std::string shown = CliRefusalText(PlanRefusal{kind, "the fact", Outcome::Refused});
        SCOPED_TRACE(shown);
        EXPECT_NE(shown.find("the fact"), std::string::npos);
        for (const char* word : kDialogWords)
            EXPECT_EQ(shown.find(word), std::string::npos) << "names " << word;
    }
    // Only kinds with a matching option are listed.
    const struct {
        RefusalKind kind;
        const char* option;
    } advised[] = {
        {RefusalKind::ImageNameUnreadable, "--no-check-id"}, {RefusalKind::CodeCoversIdentityRecord, "--no-check-id"},
        {RefusalKind::DumpTargetExists, "--force"},          {RefusalKind::DumpSizeNotANumber, "--size"},
        {RefusalKind::DumpSizeOutOfRange, "--size"},
    };
    for (const auto& c : advised)
        EXPECT_NE(CliRefusalText(PlanRefusal{c.kind, "the fact", Outcome::Refused}).find(c.option), std::string::npos)
            << c.option;
}

}  // namespace
