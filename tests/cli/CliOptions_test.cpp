#include "CliOptions.h"
#include "ConsoleControlMap.h"
#include "ControlIds.h"
#include "JsonText.h"
#include "StreamText.h"
#include "TerminalText.h"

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

TEST(CommandLine, RefusesWhatItCannotDoInItsOwnWords)
{
    struct Case {
        std::vector<std::string> words;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {{}, "no command given"},
             {{"frobnicate"}, "unknown command frobnicate"},
             {{"upgrade", "--bogus"}, "unknown option --bogus"},
             {{"upgrade", "--bogus=1"}, "unknown option --bogus"},
             {{"sram"}, "sram needs an IMAGE"},
             {{"dump", "out.bin"}, "dump needs a FILE and --size N"},
             {{"list", "extra"}, "unexpected argument extra"},
             {{"upgrade", "--data", "d.bin"}, "--data and --data-address HEX go together"},
             {{"--wait", "soon", "info"}, "--wait needs a whole number of seconds"},
             {{"--wait", "-1", "info"}, "--wait needs a whole number of seconds"},
             {{"info", "--device"}, "option --device needs a value"},
             {{"--", "--yes", "info"}, "unexpected argument --yes"}}) {
        EXPECT_EQ(Parse(c.words).error, c.error) << testing::PrintToString(c.words);
    }
    EXPECT_EQ(Parse({"--help"}).error, "");
    EXPECT_EQ(Parse({"frobnicate", "-V"}).error, "");
}

TEST(CommandLine, OptionsAnywhereTheLastValueWinsAndShortFlagsCombine)
{
    const CliParse parse = Parse({"--size=10", "-yq", "dump", "--size", "20", "out.bin", "--wait", "7", "--device=/dev/sg3"});
    ASSERT_EQ(parse.error, "");
    EXPECT_EQ(parse.options.dumpSize, "20");
    EXPECT_TRUE(parse.options.yes && parse.options.quiet);
    EXPECT_EQ(parse.options.waitSeconds, 7);
    EXPECT_EQ(parse.options.device, "/dev/sg3");
    EXPECT_EQ(parse.options.dumpFile, "out.bin");
}

// Whatever bytes a text holds (the identity record's name comes from the device), the line is
// plain ASCII that parses back to the text: characters are escaped, never dropped; bytes that are
// no well-formed UTF-8 become U+FFFD; nothing in it can steer a terminal.
TEST(Json, LinesArePlainAsciiAndKeepEveryCharacter)
{
    struct Case {
        std::string text;
        std::string json;    // the line's string literal
        std::string parsed;  // what a reader gets back
    };
    const std::string replacement = "\xEF\xBF\xBD";
    for (const Case& c : {Case{"a\"b\\c\nd\x01", R"("a\"b\\c\nd\u0001")", "a\"b\\c\nd\x01"},
                          Case{"V1010 \xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA1", R"("V1010 \u00e9\u20ac\ud83d\udce1")",
                               "V1010 \xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA1"},
                          Case{"\x1B[31m\x7F\xC2\x9B", R"("\u001b[31m\u007f\u009b")", "\x1B[31m\x7F\xC2\x9B"},
                          Case{"TX\xFF", R"("TX\ufffd")", "TX" + replacement},
                          Case{"\xC3", R"("\ufffd")", replacement},                     // cut short
                          Case{"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")", replacement + replacement + replacement}}) {
        const std::string line = JsonLine(JsonObject{{"text", c.text}});
        EXPECT_EQ(line, "{\"text\":" + c.json + "}") << testing::PrintToString(c.text);
        EXPECT_EQ(JsonObject::parse(line)["text"], c.parsed) << line;
    }
}

TEST(TerminalText, DeviceTextCannotControlTheTerminal)
{
    EXPECT_EQ(TerminalText("TX_Zarn_Can_V1010"), "TX_Zarn_Can_V1010");
    EXPECT_EQ(TerminalText("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(TerminalText("TX\x1B[2J\r\n\x7F"), "TX\\x1B[2J\\x0D\\x0A\\x7F");
    EXPECT_EQ(TerminalText("\xC2\x9B" "1m"), "\\xC2\\x9B" "1m") << "a C1 control as UTF-8";
    EXPECT_EQ(TerminalText("\xFF\\x41"), "\\xFF\\\\x41") << "a backslash cannot fake an escape";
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
              "{\"event\":\"result\",\"ok\":false,\"exit\":4,\"warnings\":[]}\n");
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
