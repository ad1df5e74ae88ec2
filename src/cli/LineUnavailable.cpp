// ovov line where the production line does not run.
#include "cli/LineCommand.h"

#include "cli/CommandTable.h"
#include "cli/ExitCode.h"

#include <array>

#include <cstdio>

int RunLineCommand(const std::vector<std::string>&)
{
    // Refuses whatever the arguments are, as they are not looked at, and returns the usage status.
    std::fputs("ovov: line serve runs on Linux, where the production line runs\n", stderr);
    return kExitUsage;
}

namespace {

constexpr std::array kLineForms = {
    CommandForm{"serve", "the production line's web page: not part of ovov.exe (Linux only)\n"}};

}  // namespace

std::span<const CommandForm> LineForms()
{
    // The span points into a constant array that lives as long as the program.
    return kLineForms;
}
