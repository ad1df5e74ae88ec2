/*
 * Holds the one table of commands, from which dispatch, lookup by name and the help text are all
 * made. A row ties a name to its word limit, its forms and a function with a common signature;
 * small adapters pick from the CommandCall what their command needs. The transmitter commands
 * share one function, which tells them apart by the options. CommandsHelp lays out the forms in
 * table order.
 */
#include "cli/CommandTable.h"

#include "cli/BugReport.h"
#include "cli/CliRecording.h"
#include "cli/LineCommand.h"
#include "cli/StationRunner.h"
#include "cli/TransmitterCommand.h"
#include "platform/SystemServices.h"

#include <algorithm>
#include <array>

namespace {

// The continuation lines in the help texts below are indented by hand to this column, so changing
// it means changing them too.
constexpr std::size_t kHelpColumn = 28;

constexpr std::array kListForms = {CommandForm{"", R"(every connected target: node, USB path, serial, whether it
                            answers and whether the flash loader runs
)"}};
constexpr std::array kInfoForms = {CommandForm{"", R"(company and chip identifiers, installed firmware, the identity
                            record's first 20 bytes in hexadecimal
)"}};
// Every text ends with its own line feed, because CommandsHelp adds none after it.
constexpr std::array kUpgradeForms = {
    CommandForm{"[IMAGE]", R"(what Execute does: load the flash loader when needed, check the
                            identity, program and verify IMAGE (default {.}TX_Zarn_Can_V1010.bin;
                            named TX_Zarn_Can_V and its version's digits)
      --loader FILE         the flash loader (default {.}Zarn_TTL.zarn)
      --no-code             do not program the code image
      --data FILE --data-address HEX
                            also program a data image at that flash address (page aligned)
      --serial HEX --serial-offset HEX
                            burn a serial number at that flash offset; prints the next number
      --no-check-id         skip the device-type and version checks; an image longer than
                            0x40000 bytes is then programmed alone, its own identity record
                            included (with the checks on it is refused)
      --id-text TEXT        identity text to write (default: the image's file name)
)"}};
constexpr std::array kSramForms = {CommandForm{"IMAGE", R"(download IMAGE (at most 32768 bytes) to SRAM and start it
)"}};
constexpr std::array kDumpForms = {
    CommandForm{"FILE --size N", R"(save the first N bytes of the SPI flash into FILE; N is decimal,
                            or 0x and hexadecimal digits, K for KiB and M for MiB (64K)
      --force               replace FILE when it exists
)"}};
constexpr std::array kReadIdForms = {CommandForm{"", R"(the identity record's first 20 bytes in hexadecimal
)"}};
constexpr std::array kWriteIdForms = {
    CommandForm{"[--image FILE] [TEXT]", R"(rewrite the identity record with TEXT (default: FILE's name)
)"}};
constexpr std::array kRecordingForms = {CommandForm{"show FILE", R"(a recording made with --record, readably
)"}};

int RunRecording(const CommandCall& call)
{
    return ShowRecording(call.options.recordingFile);
}

int RunStationCommand(const CommandCall& call)
{
    return RunStation(call.options, call.virtualTime);
}

// Passes the raw arguments, not the parsed options, because this command reads its own.
int RunLine(const CommandCall& call)
{
    return RunLineCommand(call.arguments);
}

const std::vector<CliCommand>& Table()
{
    using namespace cli_command;
    // The number is the most words allowed after the name: recording takes two, "show" and the
    // file. Being static, the table is built on first use and then stays, so the span and pointers
    // handed out remain valid until the program ends.
    static const std::vector<CliCommand> table = {
        {kList, 0, kListForms, RunTransmitterCommand},
        {kInfo, 0, kInfoForms, RunTransmitterCommand},
        {kUpgrade, 1, kUpgradeForms, RunTransmitterCommand},
        {kSram, 1, kSramForms, RunTransmitterCommand},
        {kDump, 1, kDumpForms, RunTransmitterCommand},
        {kReadId, 0, kReadIdForms, RunTransmitterCommand},
        {kWriteId, 1, kWriteIdForms, RunTransmitterCommand},
        {kRecording, 2, kRecordingForms, RunRecording},
        {kBugReport, 1, BugReportForms(), RunBugReport},
        {kStation, 1, StationForms(), RunStationCommand},
        {kLine, 1, LineForms(), RunLine},
    };
    return table;
}

std::string WithCurrentFolder(std::string_view text)
{
    std::string out(text);
    const std::string here = CurrentFolderPrefix();
    // The search goes on behind the inserted folder, so a folder whose own name contains "{.}" is
    // not expanded again and the loop ends.
    for (std::size_t at = out.find("{.}"); at != std::string::npos; at = out.find("{.}", at + here.size()))
        out.replace(at, 3, here);
    return out;
}

}  // namespace

std::span<const CliCommand> CliCommands()
{
    return Table();
}

const CliCommand* FindCliCommand(std::string_view name)
{
    const std::vector<CliCommand>& table = Table();
    const auto found = std::find_if(table.begin(), table.end(), [&](const CliCommand& c) { return c.name == name; });
    // Points into the static table; the caller neither owns nor frees it.
    return found == table.end() ? nullptr : &*found;
}

std::string CommandsHelp()
{
    std::string text;
    for (const CliCommand& command : Table()) {
        std::string line = "  ";
        for (const CommandForm& form : command.forms) {
            line += std::string(command.name) + (form.arguments.empty() ? "" : " " + std::string(form.arguments));
            // A form without text stays in `line` and waits for the next one, so the last form of
            // a command needs a text, or the line is never added.
            if (form.help.empty()) {
                line += ", ";
                continue;
            }
            // "  upgrade [IMAGE]" has 17 characters and gets 11 blanks. "  write-id [--image FILE]
            // [TEXT]" has 32, so its help starts on the next line. A form of exactly 28 also moves
            // down, since no blank would be left between it and its help.
            if (line.size() < kHelpColumn)
                line.append(kHelpColumn - line.size(), ' ');
            else
                line += "\n" + std::string(kHelpColumn, ' ');
            text += line + WithCurrentFolder(form.help);
            line = "  ";
        }
    }
    return text;
}
