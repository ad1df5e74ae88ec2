// ovov station on Windows: the production line is not part of ovov.exe.
#include "cli/CommandTable.h"
#include "cli/ExitCode.h"
#include "cli/StationOptions.h"
#include "cli/StationRunner.h"

#include <array>
#include <cstdio>

int RunStation(const CliOptions&, bool)
{
    std::fputs("ovov: station runs on Linux only\n", stderr);
    return kExitUsage;
}

namespace {

// "station, station report": the one line --help has for them.
constexpr std::array kForms = {CommandForm{"", ""},
                               CommandForm{"report", "the production line: not part of ovov.exe (Linux only)\n"}};

}  // namespace

std::span<const CommandForm> StationForms()
{
    return kForms;
}
