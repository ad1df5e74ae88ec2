/*
 * Checks the text that goes into and comes out of the command line program. Words are parsed into
 * options or into one exact error message, without running a command. Text from a device is then
 * followed to its two outlets: JSON lines, which escape it so that it parses back, and terminal
 * text, which makes control bytes visible. The observer tests join these, sending a run of events
 * through an output into captured streams and comparing the whole result. In JSON mode everything
 * lands on standard output, in plain mode on standard error.
 */
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/ConsoleObserver.h"
#include "cli/JsonText.h"
#include "cli/TerminalText.h"
#include "tests/cli/TempStreams.h"

#include <gtest/gtest.h>

namespace {

// Takes the words by value so that a test can pass a braced list; the program's own name is not
// among them.
CliParse Parse(std::vector<std::string> words)
{
    return ParseCommandLine(words);
}

TEST(CommandLine, MapsOptionsOnWhatTheOperationsNeed)
{
    // The command may follow an option, and a value may come as the next word or after "=".
    // Addresses stay text at this stage: "80000" is compared as typed, not as a number.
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
    // No loader was named, so this is the default, relative to the working folder.
    EXPECT_EQ(o.loader, "./Zarn_TTL.zarn");
}

// What a positional word means depends on the command: the image for upgrade, the target file for
// dump, the identity text for write-id, which therefore takes its image through --image.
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
    // Each row has one reason to fail, since only one message is reported. An unknown option is
    // named without its "=1". After "--" a word such as --yes is an argument, no longer an option.
    // "-1" is taken as the value of --wait and then refused, not mistaken for an option.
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
             {{"--", "--yes", "info"}, "unexpected argument --yes"},
             {{"station", "report"}, "station report needs --db URL"},
             {{"station", "report", "--db", "service=line", "--json", "--csv"},
              "station report takes --json or --csv, not both"},
             {{"station", "--csv"}, "--csv is for station report"},
             {{"station", "--batch", "b"}, "--batch names a batch of the line's database: it needs --db URL"},
             {{"station", "--db", "service=line", "--state", "s.ini"},
              "--db keeps the serial numbers in the database: --state does not apply"},
             {{"--simulate", "station", "--simulate-units", "0"},
              "--simulate-units needs a whole number of units, at least 1"}}) {
        EXPECT_EQ(Parse(c.words).error, c.error) << testing::PrintToString(c.words);
    }
    // Asking for help or the version wins over other mistakes: neither the missing command nor the
    // unknown one is an error here.
    EXPECT_EQ(Parse({"--help"}).error, "");
    EXPECT_EQ(Parse({"frobnicate", "-V"}).error, "");
}

// `station report` is the report, not an image called "report"; a report without --batch covers
// every batch, a station without it draws from the default one.
TEST(CommandLine, StationOnADatabaseAndItsReport)
{
    const CliParse report = Parse({"--json", "station", "report", "--db", "service=line"});
    ASSERT_EQ(report.error, "");
    EXPECT_TRUE(report.options.station.report);
    // The batch is optional rather than an empty text, so a report can tell "no batch named" from
    // a batch that was named.
    EXPECT_FALSE(report.options.station.batch.has_value());
    const CliParse station =
        Parse({"station", "img.bin", "--db", "service=line", "--batch", "b", "--simulate-units", "4"});
    ASSERT_EQ(station.error, "");
    EXPECT_FALSE(station.options.station.report);
    EXPECT_EQ(station.options.image, "img.bin");
    EXPECT_EQ(station.options.station.batch, "b");
    EXPECT_EQ(station.options.station.simulatedUnits, 4u);
}

TEST(CommandLine, OptionsAnywhereTheLastValueWinsAndShortFlagsCombine)
{
    // --size comes before the command as 10 and after it as 20, and 20 stays. -yq stands for -y
    // and -q together, while --wait arrives already converted to a number.
    const CliParse parse =
        Parse({"--size=10", "-yq", "dump", "--size", "20", "out.bin", "--wait", "7", "--device=/dev/sg3"});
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
        std::string json;  // the line's string literal
        std::string parsed;  // what a reader gets back
    };
    // The three bytes of U+FFFD in UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    // Characters above U+FFFF need two escapes: U+1F4E1 less 0x10000 is 0xF4E1, whose upper bits
    // give d83d and lower ten bits dce1. ED A0 80 would encode a lone surrogate, which UTF-8
    // forbids, so each of its three bytes is replaced on its own. A C3 without its second byte
    // gives a single replacement.
    for (const Case& c :
         {Case{"a\"b\\c\nd\x01", R"("a\"b\\c\nd\u0001")", "a\"b\\c\nd\x01"},
          Case{"V1010 \xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA1", R"("V1010 \u00e9\u20ac\ud83d\udce1")",
               "V1010 \xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xA1"},
          Case{"\x1B[31m\x7F\xC2\x9B", R"("\u001b[31m\u007f\u009b")", "\x1B[31m\x7F\xC2\x9B"},
          Case{"TX\xFF", R"("TX\ufffd")", "TX" + replacement}, Case{"\xC3", R"("\ufffd")", replacement},  // cut short
          Case{"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")", replacement + replacement + replacement}}) {
        const std::string line = JsonLine(JsonObject{{"text", c.text}});
        EXPECT_EQ(line, "{\"text\":" + c.json + "}") << testing::PrintToString(c.text);
        // Reading the line back with the parser proves that the escapes mean the same text, not
        // merely that they look as expected.
        EXPECT_EQ(JsonObject::parse(line)["text"], c.parsed) << line;
    }
}

TEST(TerminalText, DeviceTextCannotControlTheTerminal)
{
    EXPECT_EQ(TerminalText("TX_Zarn_Can_V1010"), "TX_Zarn_Can_V1010");
    EXPECT_EQ(TerminalText("caf\xC3\xA9"), "caf\xC3\xA9");
    // Line breaks are escaped as well, so a device's text cannot start a line of its own. DEL is
    // treated like the other control bytes.
    EXPECT_EQ(TerminalText("TX\x1B[2J\r\n\x7F"), "TX\\x1B[2J\\x0D\\x0A\\x7F");
    // The literal is split because a hex escape takes every hex digit that follows: in one piece
    // the "1" would be read as part of \x9B.
    EXPECT_EQ(TerminalText("\xC2\x9B"
                           "1m"),
              "\\xC2\\x9B"
              "1m")
        << "a C1 control as UTF-8";
    // The device's own backslash is doubled, so its text \x41 stays distinct from the \xFF written
    // for a raw byte.
    EXPECT_EQ(TerminalText("\xFF\\x41"), "\\xFF\\\\x41") << "a backslash cannot fake an escape";
}

TEST(ConsoleObserver, NamedJsonEventsWithTrimmedTextsInOrder)
{
    // The inner block ends the observer and the output before the streams are read, so anything
    // they write at their end is compared too.
    TempStreams streams;
    {
        // The first flag selects JSON events. The observer's last argument is the answer given to
        // questions: false here, so Ask returns false and the event says "asked":false.
        CliOutput output(streams.Streams(), true, false);
        ConsoleObserver observer(output.Events(), output.People(), false);
        observer.Status("Connected");
        // The padding is trimmed from the event, as are the line breaks around the installed name
        // and the warning below.
        observer.Fact(OperationFact::Chip, "Quor   ");
        observer.Step("Block Erasing ...");
        // 65536 of 196608 bytes is a third, matching the 33 passed in. The byte counts appear only
        // in this event; the plain Progress call further down leaves them out.
        observer.ProgressBytes(33, 65536, 196608);
        observer.Step("Block Erasing ...");  // shown again: nothing new
        observer.Progress(33);
        observer.Fact(OperationFact::Installed, "TX_Zarn_Can_V1000\n");
        observer.Fact(OperationFact::IdentityHex, "5458");
        observer.Message("Write fail");
        EXPECT_FALSE(observer.Ask("Downgrade?"));
        observer.Warning("Warning", "\nOffset address is larger than SPI flash size.\n ");
    }
    EXPECT_EQ(streams.Out(),
              R"({"event":"status","control":1001,"text":"Connected"}
{"event":"chip","control":1016,"text":"Quor"}
{"event":"step","control":1002,"text":"Block Erasing ..."}
{"event":"progress","percent":33,"step":"Block Erasing ...","control":1015,"bytes_done":65536,"bytes_total":196608}
{"event":"progress","percent":33,"step":"Block Erasing ...","control":1015}
{"event":"installed","control":1078,"text":"TX_Zarn_Can_V1000"}
{"event":"identity","control":1077,"text":"5458"}
{"event":"message","text":"Write fail"}
{"event":"question","text":"Downgrade?","answer":false,"asked":false}
{"event":"warning","title":"Warning","text":"Offset address is larger than SPI flash size."}
)");
    EXPECT_EQ(streams.Err(), "");
}

// Without a terminal: each status and step once, the percentages as they grow, questions with
// their answer.
TEST(ConsoleObserver, PlainLinesWithoutATerminal)
{
    TempStreams streams;
    {
        // Neither JSON nor a terminal: people's text goes to standard error, and standard output
        // has to stay empty.
        CliOutput output(streams.Streams(), false, false);
        ConsoleObserver observer(output.Events(), output.People(), true);
        observer.Status("Connected");
        observer.Step("Block Erasing ...");
        observer.Fact(OperationFact::Installed, "TX_Zarn_Can_V1000");  // not shown
        observer.Progress(50);
        observer.ProgressBytes(75, 3, 4);
        observer.Progress(0);  // the bar goes back before the next step
        observer.Step("Data Compare...");
        EXPECT_TRUE(observer.Ask("Downgrade?"));
        observer.Message("Compare Error!!\n");
    }
    EXPECT_EQ(streams.Out(), "");
    // The return to 0 leaves no line between 75% and the next step. The question is printed with
    // the answer that was given for it, here OK.
    EXPECT_EQ(streams.Err(), "Connected\nBlock Erasing ...\n 50%\n 75%  3 of 4 bytes\nData Compare...\n"
                             "Warning!! Downgrade? -> OK\nCompare Error!!\n");
}

}  // namespace
