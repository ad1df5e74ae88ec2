#include "CliOptions.h"
#include "ConsoleControlMap.h"
#include "ControlIds.h"
#include "JsonText.h"
#include "StreamText.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

CliParse Parse(std::vector<std::string> words)
{
    return ParseCommandLine(words);
}

TEST(CommandLine, MapsOptionsOnWhatTheOperationsNeed)
{
    const CliParse parse = Parse({"--simulate", "upgrade", "new.bin", "--data", "d.bin", "--data-address", "80000",
                                  "--serial=12AB", "--serial-offset", "1FFF0", "--no-check-id", "--yes"});
    ASSERT_EQ(parse.error, "");
    const CliOptions& o = parse.options;
    EXPECT_EQ(o.command, "upgrade");
    EXPECT_EQ(o.image, "new.bin");
    EXPECT_EQ(o.dataFile, "d.bin");
    EXPECT_EQ(o.dataAddress, "80000");
    EXPECT_EQ(o.serial, "12AB");
    EXPECT_EQ(o.serialOffset, "1FFF0");
    EXPECT_TRUE(o.noCheckId && o.yes && o.simulate);
    EXPECT_EQ(o.loader, "./Zarn_TTL.zarn");
}

TEST(CommandLine, DefaultsAndPositionals)
{
    EXPECT_EQ(Parse({"upgrade"}).options.image, "./TX_Zarn_Can_V1010.bin");
    const CliParse dump = Parse({"dump", "out.bin", "--size", "10000"});
    EXPECT_EQ(dump.error, "");
    EXPECT_EQ(dump.options.dumpFile, "out.bin");
    EXPECT_EQ(dump.options.dumpSize, "10000");
    const CliParse writeId = Parse({"write-id", "--image", "a/TX_Zarn_Can_V1020.bin", "MyText"});
    EXPECT_EQ(writeId.options.image, "a/TX_Zarn_Can_V1020.bin");
    EXPECT_EQ(writeId.options.idText, "MyText");
}

TEST(CommandLine, RefusesWhatItCannotDo)
{
    for (const auto& words : std::vector<std::vector<std::string>>{
             {},
             {"frobnicate"},
             {"upgrade", "--bogus"},
             {"sram"},
             {"dump", "out.bin"},
             {"list", "extra"},
             {"upgrade", "--data", "d.bin"},
             {"--wait", "soon", "info"},
             {"info", "--device"}}) {
        EXPECT_NE(Parse(words).error, "") << testing::PrintToString(words);
    }
    EXPECT_EQ(Parse({"--help"}).error, "");
}

TEST(Json, EscapesWhatJsonMust)
{
    EXPECT_EQ(JsonString("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
}

TEST(ConsoleControlMap, JsonEventsInOrderAndQuestionsWithoutATerminalAreCancelled)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ConsoleControlMap::Style style;
    style.json = true;
    {
        ConsoleControlMap controls(style, out, err, stdin);
        controls.SetText(ctl::kProgressText, "Block Erasing ...");
        controls.SetProgress(33);
        controls.MessageBox("Write fail");
        EXPECT_FALSE(controls.AskOkCancel("Downgrade?"));
        controls.ShowWarning("Warning", "careful");
        controls.Finish(false, 4);
    }
    EXPECT_EQ(StreamText(out),
              "{\"event\":\"text\",\"control\":1002,\"text\":\"Block Erasing ...\"}\n"
              "{\"event\":\"progress\",\"percent\":33}\n"
              "{\"event\":\"message\",\"text\":\"Write fail\"}\n"
              "{\"event\":\"question\",\"text\":\"Downgrade?\",\"answer\":false}\n"
              "{\"event\":\"warning\",\"title\":\"Warning\",\"text\":\"careful\"}\n"
              "{\"event\":\"result\",\"ok\":false,\"exit\":4}\n");
    EXPECT_EQ(StreamText(err), "");
    std::fclose(out);
    std::fclose(err);
}

TEST(ConsoleControlMap, PlainLinesAndYes)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ConsoleControlMap::Style style;
    style.assumeYes = true;
    {
        ConsoleControlMap controls(style, out, err, stdin);
        controls.SetText(ctl::kProgressText, "Block Erasing ...");
        controls.SetText(ctl::kInstalledVersion, "TX_Zarn_Can_V1000");  // not a status text
        controls.SetProgress(50);
        EXPECT_TRUE(controls.AskOkCancel("Downgrade?"));
        controls.MessageBox("Compare Error!!");
    }
    EXPECT_EQ(StreamText(out), "");
    EXPECT_EQ(StreamText(err), "Block Erasing ...\n 50%\nWarning!! Downgrade? -> OK\nCompare Error!!\n");
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
