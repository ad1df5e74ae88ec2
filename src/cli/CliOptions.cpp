#include "CliOptions.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace {

constexpr std::array kCommands = {"list", "info", "upgrade", "sram", "dump", "read-id", "write-id"};

bool IsCommand(const std::string& word)
{
    return std::find(kCommands.begin(), kCommands.end(), word) != kCommands.end();
}

// Walks the arguments; options may come before or after the command.
class Parser {
public:
    explicit Parser(const std::vector<std::string>& arguments) : m_args(arguments) {}

    CliParse Run()
    {
        std::vector<std::string> positional;
        for (m_index = 0; m_index < m_args.size() && m_result.error.empty(); ++m_index) {
            const std::string& arg = m_args[m_index];
            if (arg.size() > 1 && arg[0] == '-' && !m_endOfOptions)
                Option(arg);
            else if (m_result.options.command.empty() && IsCommand(arg))
                m_result.options.command = arg;
            else
                positional.push_back(arg);
        }
        if (m_result.error.empty())
            Positional(positional);
        return m_result;
    }

private:
    void Option(const std::string& arg)
    {
        CliOptions& o = m_result.options;
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (const auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (m_index + 1 >= m_args.size()) {
                m_result.error = "option " + name + " needs a value";
                return {};
            }
            return m_args[++m_index];
        };
        if (name == "--") m_endOfOptions = true;
        else if (name == "--help" || name == "-h") o.help = true;
        else if (name == "--version" || name == "-V") o.version = true;
        else if (name == "--yes" || name == "-y") o.yes = true;
        else if (name == "--json") o.json = true;
        else if (name == "--trace") o.trace = true;
        else if (name == "--quiet" || name == "-q") o.quiet = true;
        else if (name == "--simulate") o.simulate = true;
        else if (name == "--device") o.device = value();
        else if (name == "--wait") o.waitSeconds = Seconds(value());
        else if (name == "--loader") o.loader = value();
        else if (name == "--no-code") o.noCode = true;
        else if (name == "--data") o.dataFile = value();
        else if (name == "--data-address") o.dataAddress = value();
        else if (name == "--serial") o.serial = value();
        else if (name == "--serial-offset") o.serialOffset = value();
        else if (name == "--no-check-id") o.noCheckId = true;
        else if (name == "--id-text") o.idText = value();
        else if (name == "--image") o.image = value();
        else if (name == "--size") o.dumpSize = value();
        else m_result.error = "unknown option " + name;
    }

    int Seconds(const std::string& text)
    {
        int seconds = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (error != std::errc() || end != text.data() + text.size() || seconds < 0) {
            m_result.error = "--wait needs a whole number of seconds";
            return 0;
        }
        return seconds;
    }

    void Positional(const std::vector<std::string>& words)
    {
        CliOptions& o = m_result.options;
        if (o.help || o.version)
            return;
        if (o.command.empty()) {
            m_result.error = words.empty() ? "no command given" : "unknown command " + words.front();
            return;
        }
        const std::size_t allowed = (o.command == "upgrade" || o.command == "sram" || o.command == "dump" ||
                                     o.command == "write-id") ? 1 : 0;
        if (words.size() > allowed) {
            m_result.error = "unexpected argument " + words[allowed];
            return;
        }
        const std::string word = words.empty() ? std::string() : words.front();
        if (o.command == "upgrade" && !word.empty())
            o.image = word;
        if (o.command == "sram") {
            if (word.empty())
                m_result.error = "sram needs an IMAGE";
            o.image = word;
        }
        if (o.command == "dump") {
            if (word.empty() || o.dumpSize.empty())
                m_result.error = "dump needs a FILE and --size N";
            o.dumpFile = word;
        }
        if (o.command == "write-id" && !word.empty())
            o.idText = word;
        if (o.dataFile.has_value() != o.dataAddress.has_value())
            m_result.error = "--data and --data-address HEX go together";
    }

    const std::vector<std::string>& m_args;
    std::size_t m_index = 0;
    bool m_endOfOptions = false;
    CliParse m_result;
};

}  // namespace

CliParse ParseCommandLine(const std::vector<std::string>& arguments)
{
    return Parser(arguments).Run();
}

const char* UsageText()
{
    return R"(Usage: ovov [global options] COMMAND [arguments]

Upgrades the firmware of the transmitter held in its USB boot mode (0416:B190).

Commands:
  list                      every connected target: node, USB path, serial, whether it
                            answers and whether the flash loader runs
  info                      company and chip identifiers, installed firmware, the identity
                            record's first 20 bytes in hexadecimal
  upgrade [IMAGE]           what Execute does: load the flash loader when needed, check the
                            identity, program and verify IMAGE (default ./TX_Zarn_Can_V1010.bin)
      --loader FILE         the flash loader (default ./Zarn_TTL.zarn)
      --no-code             do not program the code image
      --data FILE --data-address HEX
                            also program a data image at that flash address (page aligned)
      --serial HEX --serial-offset HEX
                            burn a serial number at that flash offset; prints the next number
      --no-check-id         skip the device-type and version checks; an image longer than
                            0x40000 bytes is then programmed alone, its own identity record
                            included (with the checks on it is refused)
      --id-text TEXT        identity text to write (default: the image's file name)
  sram IMAGE                download IMAGE (at most 32768 bytes) to SRAM and start it
  dump FILE --size N        save the first N bytes of the SPI flash into FILE
  read-id                   the identity record's first 20 bytes in hexadecimal
  write-id [--image FILE] [TEXT]
                            rewrite the identity record with TEXT (default: FILE's name)

Global options:
  --device NODE             use this SCSI generic node (/dev/sgN), skip the search
  --wait SECONDS            wait up to SECONDS for a target to be plugged in
  --yes                     answer OK to the "Warning!!" questions (downgrade, other device type)
  --json                    every event as one JSON object per line on standard output
  --trace                   diagnostic and result lines on standard error
  --quiet                   only messages and errors
  --simulate                use the built-in simulated transmitter (starts in boot mode)
  --help, --version

Questions: on a terminal they are asked (y/N); with --yes they are answered OK; otherwise Cancel.

Exit status:
  0  done (verified)
  1  the operation failed (a command, a comparison or the final status)
  2  bad usage or bad input file
  3  no target found, or it does not answer
  4  refused (a question answered Cancel, a wrong image name, an offset or address refused)
  5  the target's node exists but may not be opened: install the udev rule
     70-vedarer-ovov.rules (see the README)
)";
}
