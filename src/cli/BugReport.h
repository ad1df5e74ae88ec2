#pragma once

#include "cli/CommandTable.h"

#include <iosfwd>
#include <span>
#include <string>
#include <vector>

// `ovov bug-report [FILE.zip]`: one zip file a user can attach to a bug report.

// Where its parts come from.
struct BugReportSources {
    std::string version;  // `ovov --version`
    std::string recording;  // the last recording; empty when there is none
    std::string settings;  // the user's settings file (the device record)
    std::string systemRoot = "/";
    std::string home;  // written as "~" wherever it appears
};

struct BugReportPart {
    std::string name;  // in the zip
    std::string what;  // one line for the user
    std::string content;
    bool holdsFirmware = false;  // firmware bytes and the transmitter's serial number: asked for
};

struct BugReportContents {
    std::vector<BugReportPart> parts;
    std::vector<std::string> notes;  // what could not be included, and why
};

BugReportContents GatherBugReport(const BugReportSources& sources);
// Writes the parts into `path` as a zip: through a temporary file renamed into place, so that a
// failure leaves nothing behind. 0, or the errno of the failure.
int WriteBugReport(const std::string& path, const std::vector<BugReportPart>& parts);
// The name it takes when none is given: ovov-bug-report-<UTC time>.zip.
std::string DefaultBugReportName();

// Whether the parts that hold firmware go in: yes with --yes; asked (y/N) on a terminal; left out
// when there is no one to ask. Says what was left out.
bool AskToIncludeRecording(bool yes, bool terminal, std::istream& answers, std::ostream& out);

std::span<const CommandForm> BugReportForms();
int RunBugReport(const CommandCall& call);
