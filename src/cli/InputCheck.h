#pragma once

#include "CliOptions.h"
#include "Outcome.h"

#include <cstdint>
#include <optional>
#include <string>

// Why a command's input cannot be used, named the way the user gives it, and how the run ends.
struct InputRefusal {
    std::string message;
    Outcome outcome = Outcome::BadInput;  // Refused for what the user may decide otherwise
};

// Everything of the command's input that can be checked without the transmitter, in the order a
// user would fix it: the image (there, a regular file, not empty, named by the rule the identity
// check applies unless --no-check-id), the data image, the flash loader, then the values
// (hexadecimal addresses, offsets and numbers; the dump's file and size). The first refusal, or
// nothing when the command may go on.
std::optional<InputRefusal> CheckInputs(const CliOptions& options);

// The dump's size as --size gives it, once CheckInputs accepted it.
std::int64_t DumpSize(const CliOptions& options);
