#pragma once

#include "ops/UpgradePlan.h"

#include <string>

// A refusal as ovov shows it: the fact, with ovov's option that changes the outcome where there
// is one.
std::string CliRefusalText(const PlanRefusal& refusal);
