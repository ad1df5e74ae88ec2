#pragma once

#include "cli/CliOptions.h"
#include "ops/UpgradePlan.h"
#include "ops/UpgradeRequest.h"

#include <cstdint>
#include <optional>

// What a command's options ask of the operations, as their typed requests, and the operations'
// own checks of them (made in src/ops) before anything is sent: the first refusal, or nothing when
// the command may go on.
std::optional<PlanRefusal> CheckInputs(const CliOptions& options);

// The upgrade `ovov upgrade` and `ovov station` ask for, as their options give it.
UpgradeRequest UpgradeRequestOf(const CliOptions& options);

// The dump's size as --size gives it, once CheckInputs accepted it.
std::int64_t DumpSize(const CliOptions& options);
