#pragma once

#include "cli/StationOptions.h"

#include <optional>
#include <string>
#include <vector>

// What the command line asked for.
struct CliOptions {
    std::string command;  // a name from the command table (CommandTable.h)

    // Global options.
    std::string device;  // use this node, skip the walk
    int waitSeconds = 0;  // wait for a target to be plugged in
    bool yes = false;
    bool json = false;
    bool trace = false;
    bool quiet = false;
    bool simulate = false;
    bool help = false;
    bool version = false;
    std::string record;  // --record FILE: a recording of the session
    std::string replay;  // --replay FILE: the recorded session instead of a device

    // upgrade, sram, write-id
    std::string image = "./TX_Zarn_Can_V1010.bin";
    std::string loader = "./Zarn_TTL.zarn";
    bool noCode = false;
    std::optional<std::string> dataFile;
    std::optional<std::string> dataAddress;
    std::optional<std::string> serial;
    std::string serialOffset = "0";
    bool noCheckId = false;
    std::optional<std::string> idText;

    // dump
    std::string dumpFile;
    std::string dumpSize;
    bool force = false;  // replace an existing file

    // recording show FILE
    std::string recordingFile;

    // bug-report [FILE.zip]; empty: a name of its own in the current folder
    std::string bugReportFile;

    StationOptions station;
};

struct CliParse {
    CliOptions options;
    std::string error;  // empty when the command line is usable
};

CliParse ParseCommandLine(const std::vector<std::string>& arguments);
const char* UsageText();
