// ovov bug-report on Windows: not part of ovov.exe yet (it reads Linux's sysfs and state folder).
#include "cli/BugReport.h"
#include "cli/ExitCode.h"
#include "cli/LastRecording.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array kForms = {
    CommandForm{"[FILE.zip]", "a bug report's zip file: not part of ovov.exe (Linux only)\n"}};

}  // namespace

std::span<const CommandForm> BugReportForms()
{
    return kForms;
}

int RunBugReport(const CommandCall&)
{
    std::fputs("ovov: bug-report runs on Linux only\n", stderr);
    return kExitUsage;
}

bool RememberLastRecording(const std::string&)
{
    return false;
}
