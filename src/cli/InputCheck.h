#pragma once

#include "CliOptions.h"
#include "Outcome.h"
#include "UpgradeRequest.h"

#include <cstdint>
#include <optional>
#include <string>

// Why a command's input cannot be used, named the way the user gives it, and how the run ends.
struct InputRefusal {
    std::string message;
    Outcome outcome = Outcome::BadInput;  // Refused for what the user may decide otherwise
};

// Everything of the command's input that can be checked without the transmitter: for an upgrade
// the checked plan every front end builds (CheckUpgradeRequest); for the other commands their
// files and values (the SRAM image, the dump's file and size, the identity text's image name).
// The first refusal, or nothing when the command may go on.
std::optional<InputRefusal> CheckInputs(const CliOptions& options);

// The upgrade `ovov upgrade` and `ovov station` ask for, as their options give it.
UpgradeRequest UpgradeRequestOf(const CliOptions& options);

// The dump's size as --size gives it, once CheckInputs accepted it.
std::int64_t DumpSize(const CliOptions& options);
