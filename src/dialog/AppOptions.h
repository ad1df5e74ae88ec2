#pragma once

#include <optional>
#include <string>
#include <vector>

// What the command line asked the dialog program for.
struct AppOptions {
    enum class Action { RunDialog, ShowHelp, ShowVersion, BadUsage };
    Action action = Action::RunDialog;
    bool simulate = false;
    bool trace = false;  // diagnostic lines on standard output
    std::string record;  // --record FILE: a recording of every session with a transmitter
    std::string error;  // for BadUsage
};

// The arguments after the program name, once Qt has taken its own.
[[nodiscard]] AppOptions ParseAppOptions(const std::vector<std::string>& arguments);
[[nodiscard]] std::string AppHelpText();
[[nodiscard]] std::string AppVersionText();

// Help, the version and a usage error are answered on the standard streams, without a window: the
// status the program ends with; none when the dialog is to run.
[[nodiscard]] std::optional<int> AnswerWithoutDialog(const AppOptions& options);
