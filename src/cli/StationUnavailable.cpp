// ovov station on Windows: the production line is not part of ovov.exe.
#include "ExitCode.h"
#include "StationOptions.h"
#include "StationRunner.h"

#include <cstdio>

int RunStation(const CliOptions&, bool)
{
    std::fputs("ovov: station runs on Linux only\n", stderr);
    return kExitUsage;
}

const char* StationUsageText()
{
    return R"(  station, station report    the production line: not part of ovov.exe (Linux only)
)";
}
