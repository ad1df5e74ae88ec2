#pragma once

#include "cli/CliOptions.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What a command's function is given.
struct CommandCall {
    const CliOptions& options;
    const std::vector<std::string>& arguments;  // the command line as given (for recordings)
    bool virtualTime;
};

// One way to call a command, as --help shows it.
struct CommandForm {
    std::string_view arguments;  // after the name ("[IMAGE]"); may be empty
    // Its text in --help: the first line beside the form, the others already indented to it. "{.}"
    // stands for the current folder as this system writes it. A form without text shares the
    // line of the next one.
    std::string_view help;
};

// A command of ovov: its name, the words it takes after it, its forms and help, and the function
// that runs it. The name is written here only; everything else asks the table.
struct CliCommand {
    std::string_view name;
    std::size_t mostWords;
    std::span<const CommandForm> forms;
    int (*run)(const CommandCall&);
};

namespace cli_command {
inline constexpr std::string_view kList = "list";
inline constexpr std::string_view kInfo = "info";
inline constexpr std::string_view kUpgrade = "upgrade";
inline constexpr std::string_view kSram = "sram";
inline constexpr std::string_view kDump = "dump";
inline constexpr std::string_view kReadId = "read-id";
inline constexpr std::string_view kWriteId = "write-id";
inline constexpr std::string_view kRecording = "recording";
inline constexpr std::string_view kBugReport = "bug-report";
inline constexpr std::string_view kStation = "station";
inline constexpr std::string_view kLine = "line";
}  // namespace cli_command

// Every command, in the order --help lists them.
std::span<const CliCommand> CliCommands();
// The command of that name; none when there is no such command.
const CliCommand* FindCliCommand(std::string_view name);
// The "Commands:" lines of --help, made from the table.
std::string CommandsHelp();

// The station's forms, where the production line runs (Linux), or the word that it does not.
std::span<const CommandForm> StationForms();
// The line page's form, or the word that it does not run here. `line` parses its own options.
std::span<const CommandForm> LineForms();
