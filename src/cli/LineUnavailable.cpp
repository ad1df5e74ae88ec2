// ovov line where the production line does not run.
#include "LineCommand.h"

#include "ExitCode.h"

#include <cstdio>

int RunLineCommand(const std::vector<std::string>&)
{
    std::fputs("ovov: line serve runs on Linux, where the production line runs\n", stderr);
    return kExitUsage;
}

const char* LineUsageText()
{
    return "";
}
