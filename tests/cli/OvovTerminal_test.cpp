// ovov on a terminal: the progress line is redrawn in place, one line per step, and every other
// line ends it first.
#include "sim/SampleFiles.h"
#include "tests/cli/PtyProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Each test works in a folder named after the process and the test, so that tests running side by
// side do not share files. What an earlier process with the same number left there is removed
// first.
struct OvovTerminal : testing::Test {
    OvovTerminal()
    {
        folder = fs::temp_directory_path() / ("ovov-terminal-" + std::to_string(::getpid()) + "-" +
                                              testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteSampleFiles(folder);
    }
    ~OvovTerminal() override { fs::remove_all(folder); }

    PtyResult Ovov(std::vector<std::string> args)
    {
        // The common options must precede the command, so they go in at the front. Virtual time
        // keeps the simulated upgrade short.
        args.insert(args.begin(), {"--virtual-time", "--simulate"});
        return RunOnTerminal(OVOV_BINARY, args, folder.string());
    }

    fs::path folder;
};

// Compares whole lines, so leftovers of an earlier, longer progress text would make the search
// fail.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(OvovTerminal, OneProgressLinePerStepEndedBeforeAnyOtherLine)
{
    const PtyResult result = Ovov({"upgrade"});
    ASSERT_EQ(result.exitCode, 0) << result.screen;
    const std::vector<std::string> lines = ScreenLines(result.screen);
    const std::string size = std::to_string(MakeSampleImage().size());
    // The elements are all std::string, since the list needs one type for the loop. Erasing counts
    // in 64 KiB blocks: 181000 bytes need three, hence 196608, while writing and comparing count
    // the image's own bytes.
    for (const std::string& line :
         {std::string("[####################] 100% Block Erasing ...  196608 of 196608 bytes"),
          "[####################] 100% Write CODE to SPI Flash ...  " + size + " of " + size + " bytes",
          "[####################] 100% Data Compare...  " + size + " of " + size + " bytes", std::string("Connected"),
          std::string("Complete!"), std::string("Installed firmware: TX_Zarn_Can_V1010")}) {
        EXPECT_TRUE(Has(lines, line)) << line << "\n" << result.screen;
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Write CODE") != std::string::npos; }),
              1)
        << "one line for the step, redrawn in place";
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 tests for a prefix; the elapsed time after it is left open.
    EXPECT_EQ(lines.back().rfind(
                  "Upgraded TX_Zarn_Can_V1000 -> TX_Zarn_Can_V1010: " + size + " bytes written and verified in ", 0),
              0u)
        << "the outcome line is the last\n"
        << result.screen;
}

TEST_F(OvovTerminal, TraceLinesNeverLandInsideTheProgressLine)
{
    const PtyResult result = Ovov({"--trace", "upgrade"});
    ASSERT_EQ(result.exitCode, 0) << result.screen;
    int traced = 0;
    for (const std::string& line : ScreenLines(result.screen)) {
        if (line.find("CMD_") == std::string::npos)
            continue;
        ++traced;
        // The percent sign and the step's name stand for the progress line; a trace line holding
        // either would have been printed into it.
        EXPECT_EQ(line.find('%'), std::string::npos) << line;
        EXPECT_EQ(line.find("Erasing"), std::string::npos) << line;
    }
    // Without this count the loop would also pass on a run that traced nothing.
    EXPECT_GT(traced, 10);
}

}  // namespace
