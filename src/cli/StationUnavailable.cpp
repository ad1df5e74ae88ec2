// ovov station on Windows: the production line is not part of ovov.exe.
#include "ExitCode.h"
#include "StationRunner.h"

#include <cstdio>

int RunStation(const CliOptions&, bool)
{
    std::fputs("ovov: station runs on Linux only\n", stderr);
    return kExitUsage;
}
