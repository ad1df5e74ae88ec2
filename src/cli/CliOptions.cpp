/*
 * Turns the command line into a CliParse that holds either usable options or an error text. CLI11
 * only separates options from words and fills fields; Run then checks the numbers, Words picks the
 * command out of the words, and Arguments applies the rules of that command. These steps share one
 * m_result, and a non-empty error in it marks the command line as unusable even though some
 * options are already filled. UsageText builds the help from the command table and the texts here.
 */
#include "cli/CliOptions.h"

#include "cli/CommandTable.h"
#include "platform/SystemServices.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace {

using namespace cli_command;

bool IsCommand(const std::string& word)
{
    return FindCliCommand(word) != nullptr;
}

// Every option on one flat parser: options may come before or after the command, as they always
// could. A value option given twice takes the last value.
class Parser {
public:
    // CLI11 keeps references to the variables bound here and writes to them during parse, so they
    // are members that live as long as m_app.
    Parser()
    {
        CliOptions& o = m_result.options;
        m_app.set_help_flag();  // the usage text is ours
        m_app.allow_extras();  // unknown options are reported in our own words
        Flag("-h,--help", o.help);
        Flag("-V,--version", o.version);
        Flag("-y,--yes", o.yes);
        Flag("--json", o.json);
        Flag("--trace", o.trace);
        Flag("-q,--quiet", o.quiet);
        Flag("--simulate", o.simulate);
        Flag("--no-code", o.noCode);
        Flag("--no-check-id", o.noCheckId);
        Flag("--force", o.force);
        Flag("--serial-rewind", o.station.serialRewind);
        Flag("--csv", o.station.csv);
        Flag("--record-all", o.station.recordAll);
        Value("--record", o.record);
        Value("--replay", o.replay);
        Value("--record-dir", o.station.recordDir);
        Value("--device", o.device);
        Value("--wait", m_wait);
        Value("--loader", o.loader);
        Value("--data", o.dataFile);
        Value("--data-address", o.dataAddress);
        Value("--serial", o.serial);
        Value("--serial-offset", o.serialOffset);
        Value("--id-text", o.idText);
        Value("--image", o.image);
        Value("--size", o.dumpSize);
        Value("--state", o.station.statePath);
        Value("--log", o.station.logPath);
        Value("--max", m_max);
        Value("--db", o.station.dbUrl);
        Value("--batch", o.station.batch);
        Value("--simulate-units", m_simulatedUnits);
        // Takes the words that belong to no option, the command among them. Unknown options do not
        // land here but in remaining(), which Run inspects.
        m_app.add_option("words", m_words);
    }

    // Returns at the first problem with parsing, an unknown option or a number. The rules for the
    // command come last, since they need the parsed fields.
    CliParse Run(const std::vector<std::string>& arguments)
    {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        try {
            m_app.parse(reversed);
        } catch (const CLI::ArgumentMismatch& mismatch) {
            // ArgumentMismatch derives from ParseError, so its handler has to stand first; the
            // other way round this rewording would not be reached.
            return Error(MissingValueText(mismatch.what()));
        } catch (const CLI::ParseError& error) {
            return Error(error.what());
        }
        // A bare "--" is let through. For "--foo=5" the message names "--foo"; without an equals
        // sign, find gives npos and substr keeps the whole text.
        for (const std::string& extra : m_app.remaining()) {
            if (extra != "--")
                return Error("unknown option " + extra.substr(0, extra.find('=')));
        }
        if (!m_wait.empty() && !TakeSeconds())
            return Error("--wait needs a whole number of seconds");
        StationOptions& station = m_result.options.station;
        // The condition stores the count and tests it at once. A text that UnitCount cannot read
        // becomes 0 and is refused like a given 0. The same pattern serves --simulate-units below.
        if (!m_max.empty() && !(station.maxUnits = UnitCount(m_max).value_or(0)))
            return Error("--max needs a whole number of units, at least 1");
        if (!m_simulatedUnits.empty() && !(station.simulatedUnits = UnitCount(m_simulatedUnits).value_or(0)))
            return Error("--simulate-units needs a whole number of units, at least 1");
        // serialOffset starts as "0", so its value cannot show whether the user gave it. The
        // option's count can, even for "--serial-offset 0".
        m_result.options.station.serialOffsetGiven = m_app.count("--serial-offset") > 0;
        Words();
        return m_result;
    }

private:
    void Flag(const std::string& names, bool& target) { m_app.add_flag(names, target); }

    // Taking the last value is also what RecordedCommandLine builds on: it puts the current
    // arguments after the recorded ones, so "--image a --image b" has to yield b.
    template <typename T>
    void Value(const std::string& name, T& target)
    {
        m_app.add_option(name, target)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }

    // CLI11 says "--device: 1 required TEXT missing".
    static std::string MissingValueText(const std::string& what)
    {
        // Turns "--device: 1 required TEXT missing" into "option --device needs a value". A
        // message of another shape is passed on unchanged.
        const auto colon = what.find(':');
        if (colon == std::string::npos || what.rfind("--", 0) != 0)
            return what;
        return "option " + what.substr(0, colon) + " needs a value";
    }

    bool TakeSeconds()
    {
        int seconds = 0;
        const char* end = m_wait.data() + m_wait.size();
        const auto [stop, error] = std::from_chars(m_wait.data(), end, seconds);
        // The whole text must be consumed, so "10s" fails although it begins with a number. A
        // value too large for int sets the error, and "-1" parses but is refused by the last test.
        if (error != std::errc() || stop != end || seconds < 0)
            return false;
        m_result.options.waitSeconds = seconds;
        return true;
    }

    // The first word that names a command is the command; the others are its arguments.
    void Words()
    {
        CliOptions& o = m_result.options;
        std::vector<std::string> positional;
        // The command need not come first: "x.bin upgrade" gives upgrade with the argument x.bin.
        // Once it is set, a later word that is also a command name is an ordinary argument.
        for (const std::string& word : m_words) {
            if (o.command.empty() && IsCommand(word))
                o.command = word;
            else
                positional.push_back(word);
        }
        // Help and version need no command, so the words beside them are not checked. Like the
        // bare replay below, this can leave both command and error empty, and a caller has to
        // expect that.
        if (o.help || o.version)
            return;
        // A replay without a command runs the recorded one.
        if (o.command.empty() && !o.replay.empty() && positional.empty())
            return;
        if (o.command.empty()) {
            m_result.error = positional.empty() ? "no command given" : "unknown command " + positional.front();
            return;
        }
        Arguments(positional);
    }

    // From RecordingArguments on, most checks only set the error and go on, so when several fail
    // the last one supplies the message.
    void Arguments(const std::vector<std::string>& words)
    {
        CliOptions& o = m_result.options;
        // The lookup cannot be null here: Words stores a command only after IsCommand has found it
        // in the table.
        const std::size_t allowed = FindCliCommand(o.command)->mostWords;
        if (words.size() > allowed) {
            m_result.error = "unexpected argument " + words[allowed];
            return;
        }
        const std::string word = words.empty() ? std::string() : words.front();
        // recording and bug-report return early, so the device and station rules further down do
        // not apply to them.
        if (o.command == kRecording) {
            if (words.size() != 2 || word != "show")
                m_result.error = "recording takes show FILE";
            else
                o.recordingFile = words[1];
            return;
        }
        if (o.command == kBugReport) {
            o.bugReportFile = word;
            return;
        }
        // Called before the report branch returns, so that the recording rules cover "station
        // report" too.
        RecordingArguments();
        if (o.command == kStation && word == "report")
            return ReportArguments();
        // A word on the command line wins over --image; without one, the --image value or the
        // default stays. sram below differs in that it insists on the word.
        if ((o.command == kUpgrade || o.command == kStation) && !word.empty())
            o.image = word;
        // "station report" has already returned, so --csv is out of place for any command that
        // gets here.
        if (o.station.csv)
            m_result.error = "--csv is for station report";
        if (o.station.dbUrl.empty() && o.station.batch)
            m_result.error = "--batch names a batch of the line's database: it needs --db URL";
        if (!o.station.dbUrl.empty() && !o.station.statePath.empty())
            m_result.error = "--db keeps the serial numbers in the database: --state does not apply";
        if (o.command == kStation && (!o.device.empty() || o.waitSeconds > 0))
            m_result.error = "station finds its units by itself: --device and --wait do not apply";
        if (o.command == kSram) {
            if (word.empty())
                m_result.error = "sram needs an IMAGE";
            o.image = word;
        }
        if (o.command == kDump) {
            if (word.empty() || o.dumpSize.empty())
                m_result.error = "dump needs a FILE and --size N";
            o.dumpFile = word;
        }
        if (o.command == kWriteId && !word.empty())
            o.idText = word;
        // True when exactly one of the two was given. Both are optionals, so an option given with
        // an empty value would still count as given.
        if (o.dataFile.has_value() != o.dataAddress.has_value())
            m_result.error = "--data and --data-address HEX go together";
    }

    // A chain in which the first conflict found decides the message. The test for --record-all
    // without a folder is reached only for station, since the branch before it catches other
    // commands.
    void RecordingArguments()
    {
        const CliOptions& o = m_result.options;
        if (o.command == kStation && !o.record.empty())
            m_result.error = "station records each unit on its own: --record-dir DIR";
        else if (o.command != kStation && (!o.station.recordDir.empty() || o.station.recordAll))
            m_result.error = "--record-dir and --record-all are for station";
        else if (o.station.recordAll && o.station.recordDir.empty())
            m_result.error = "--record-all needs --record-dir DIR";
        else if (!o.replay.empty() && (o.simulate || o.command == kStation))
            m_result.error = "--replay plays a recorded session of one transmitter: not with --simulate or station";
        else if (!o.replay.empty() && !o.device.empty())
            m_result.error = "--replay finds the recorded transmitter: --device does not apply";
    }

    // Finishes the checks for "station report" in place of the rest of Arguments, whose --csv rule
    // would refuse what is allowed here.
    void ReportArguments()
    {
        StationOptions& station = m_result.options.station;
        station.report = true;
        if (station.dbUrl.empty())
            m_result.error = "station report needs --db URL";
        else if (station.csv && m_result.options.json)
            m_result.error = "station report takes --json or --csv, not both";
    }

    CliParse Error(std::string text)
    {
        m_result.error = std::move(text);
        return m_result;
    }

    CLI::App m_app;
    CliParse m_result;
    // These numbers are kept as text so that an empty string can mean "not given" and a bad value
    // gets a message worded here instead of a CLI11 conversion error.
    std::string m_wait;
    std::string m_max;
    std::string m_simulatedUnits;
    std::vector<std::string> m_words;
};

}  // namespace

CliParse ParseCommandLine(const std::vector<std::string>& arguments)
{
    return Parser().Run(arguments);
}

const char* UsageText()
{
    const std::string commands = R"(Usage: ovov [global options] COMMAND [arguments]

Upgrades the firmware of the transmitter held in its USB boot mode (0416:B190).

Commands:
)" + CommandsHelp();
    const std::string global = R"(
Global options:
  --device NODE             )" +
                               std::string(DeviceOptionHelp()) + R"(
  --wait SECONDS            wait up to SECONDS for a target to be plugged in
  --yes                     answer OK to the "Warning!!" questions (downgrade, other device type)
  --json                    every event as one JSON object per line on standard output,
                            the last one the result ()" +
                               std::string(EventListHelp()) + R"()
  --trace                   diagnostic and result lines on standard error
  --quiet                   only messages and errors
  --simulate                use the built-in simulated transmitter (starts in boot mode)
  --record FILE             record the session in FILE: every command with its data and
                            answer, every transmitter that came or went (gzip-compressed JSON
                            lines; FILE.jsonl uncompressed). A recording holds firmware bytes
                            and the transmitter's serial number: share it with care
  --replay FILE             run against a recording instead of a transmitter, on virtual time;
                            without COMMAND the recorded one. A command that differs from the
                            recording stops the run (exit status 3) and names the difference
  --help, --version

Questions: on a terminal they are asked (y/N); with --yes they are answered OK; otherwise Cancel.

Exit status:
  0  done (verified)
  1  the operation failed (a command, a comparison or the final status)
  2  bad usage or bad input file
  3  no target found, or it does not answer (or did not come back after the flash loader started)
  4  refused (a question answered Cancel, a wrong image name, an offset or address refused,
     a dump's FILE that exists)
  5  )" + std::string(OpenRefusedHelp()) +
                               R"(
)";
    // Static, so that the returned pointer stays valid after the call; the text of the first call
    // is kept for later ones.
    static const std::string text = commands + global;
    return text.c_str();
}
