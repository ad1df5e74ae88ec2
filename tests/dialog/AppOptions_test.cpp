// The dialog program's own options (Qt has taken its own by then).
#include "dialog/AppOptions.h"

#include <gtest/gtest.h>

namespace {

using Action = AppOptions::Action;

TEST(AppOptions, TraceAndSimulateCombineAnythingElseIsBadUsage)
{
    // Options read before --help or before an unknown argument keep their effect: "--trace --help"
    // shows the help with trace still set. Short forms such as "-t" are not accepted.
    const struct {
        std::vector<std::string> arguments;
        Action action;
        bool simulate;
        bool trace;
    } cases[] = {
        {{}, Action::RunDialog, false, false},
        {{"--trace"}, Action::RunDialog, false, true},
        {{"--simulate"}, Action::RunDialog, true, false},
        {{"--simulate", "--trace"}, Action::RunDialog, true, true},
        {{"--trace", "--help"}, Action::ShowHelp, false, true},
        {{"--trace", "--verbose"}, Action::BadUsage, false, true},
        {{"-t"}, Action::BadUsage, false, false},
    };
    for (const auto& c : cases) {
        // Adds the argument list to a failure message, since all cases share the same checks.
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const AppOptions options = ParseAppOptions(c.arguments);
        EXPECT_EQ(options.action, c.action);
        EXPECT_EQ(options.simulate, c.simulate);
        EXPECT_EQ(options.trace, c.trace);
    }
    EXPECT_NE(AppHelpText().find("--trace"), std::string::npos);
}

TEST(AppOptions, RecordTakesAFileInEitherSpelling)
{
    // The file is either the next argument or follows an equals sign. In the first list --simulate
    // comes after the file name and must still be read as an option of its own.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--record", "s.jsonl.gz", "--simulate"}, {"--simulate", "--record=s.jsonl.gz"}}) {
        const AppOptions options = ParseAppOptions(arguments);
        EXPECT_EQ(options.action, Action::RunDialog);
        EXPECT_TRUE(options.simulate);
        EXPECT_EQ(options.record, "s.jsonl.gz");
    }
    // As the last argument, --record has no file to take, which is bad usage and not a run without
    // recording.
    EXPECT_EQ(ParseAppOptions({"--record"}).action, Action::BadUsage);
    EXPECT_NE(AppHelpText().find("firmware bytes"), std::string::npos) << "help says what a recording holds";
}

}  // namespace
