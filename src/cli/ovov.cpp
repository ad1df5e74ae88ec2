// ovov: the transmitter's firmware tools on the command line.
#include "cli/CliOptions.h"
#include "cli/CliRecording.h"
#include "cli/CommandTable.h"
#include "cli/ExitCode.h"
#include "cli/LineCommand.h"
#include "cli/TerminalText.h"
#include "platform/InterruptSignals.h"

#include <cstdio>
#include <optional>

namespace {

constexpr const char* kVersion = kOvovVersion;

}  // namespace

int main(int argc, char** argv)
{
    // Before any thread exists, so that none of them receives these signals: the main thread
    // reads them and decides (an upgrade inside its write window is not stopped at the first one).
    InterruptSignals::BlockInThisProcess();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Undocumented: virtual time for the simulated transmitter, for the tests.
    bool virtualTime = false;
    std::erase_if(arguments, [&](const std::string& arg) { return arg == "--virtual-time" && (virtualTime = true); });
    // The line's page is a server of its own, with options of its own.
    if (!arguments.empty() && arguments.front() == "line")
        return RunLineCommand(arguments);
    // The line's page is a server of its own, with options of its own.
    if (!arguments.empty() && arguments.front() == cli_command::kLine)
        return RunLineCommand(arguments);
    CliParse parse = ParseCommandLine(arguments);
    // A replay without a command runs the recorded one.
    if (parse.error.empty() && parse.options.command.empty() && !parse.options.replay.empty() && !parse.options.help &&
        !parse.options.version) {
        std::string error;
        const std::optional<std::vector<std::string>> recorded =
            RecordedCommandLine(parse.options.replay, arguments, error);
        if (!recorded) {
            std::fprintf(stderr, "ovov: %s: %s\n", TerminalText(parse.options.replay).c_str(),
                         TerminalText(error).c_str());
            return kExitUsage;
        }
        arguments = *recorded;
        parse = ParseCommandLine(arguments);
        if (parse.error.empty() && parse.options.command.empty())
            parse.error = "the recording names no command to replay: give one";
    }
    if (!parse.error.empty()) {
        std::fprintf(stderr, "ovov: %s\nTry 'ovov --help'.\n", parse.error.c_str());
        return kExitUsage;
    }
    if (parse.options.help) {
        std::fputs(UsageText(), stdout);
        return kExitDone;
    }
    if (parse.options.version) {
        std::puts(kVersion);
        return kExitDone;
    }
    // Virtual time only makes sense for the simulation: on a real target it would turn every
    // time limit (the 30 s erase limit among them) into a few fast polls.
    if (virtualTime && !parse.options.simulate) {
        std::fputs("ovov: --virtual-time needs --simulate\nTry 'ovov --help'.\n", stderr);
        return kExitUsage;
    }
    const int status = FindCliCommand(parse.options.command)->run(CommandCall{parse.options, arguments, virtualTime});
    // A reader that went away did not stop the operation (SIGPIPE is ignored): say so where it
    // can still be read; the status is the operation's.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        std::fprintf(stderr,
                     "ovov: standard output was closed during the run; the operation went on to its end "
                     "(exit status %d).\n",
                     status);
    return status;
}
